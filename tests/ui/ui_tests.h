// Qt Test suites of the dialogs, run one suite per ctest entry:
//   brelvin_ui_tests <SuiteName>
#pragma once

#include <QObject>
#include <memory>

#include "config/resource_library.h"
#include "test_support.h"
#include "ui/settings_services.h"

namespace brelvin::test {

// The package's resource library of a language, loaded once per suite.
const ResourceLibrary& Resources(const char* code = "enus");

// The settings dialog's services as the program provides them.
inline SettingsServices& Settings() {
    static ConfiguredSettingsServices services;
    return services;
}

class SettingsDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void opensWithDefaultsAndWritesThem();
    void captionsComeFromTheLibrary();
    void okChecksInTheirOrder();
    void okSavesTheChosenFolder();
    void aLongFolderIsRefusedNotCut();
    void cancelSavesNothing();
    void itsContextMenuOpensTheScannersWindow();

  private:
    std::unique_ptr<TempDir> root_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

class SkinButtonTest : public QObject {
    Q_OBJECT
  private slots:
    void keyboardIsIgnored();
    void doubleClickIsOneClick();
    void dragOffAndBack();
    void bitmapsFollowTheState();
    void missingBitmapsFallBackToAFill();
    void checkAndRadioKinds();
};

class ScannersWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void showsTheReceiversStateInWords();
    void aReceiverThatIsGoneShowsAsNotRunning();
    void startAndStopGoToTheServiceAndSayWhatFailed();
    void everyTextComesFromTheLanguagesLibrary();
    void devicesAreSetUpAndRemovedWithOneClick();
    void aNetworkWhereNoneAnswersSaysSo();
    void destinationsAreShownInWordsAndScannedFromHere();
    void destinationsAreAddedChangedAndRemoved();
    void pageChoicesAreShownAndHandedBackInWords();
    void aScannerIsCheckedStepByStep();
    void theButtonPathSaysWhatIsInTheWayAndItsFix();
    void buttonsAreShownInWordsAndChangedInTheEditor();
};

class MessageDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void errorDialogShowsTheMessage();
    void duplexPromptCannotBeClosedByTheUser();
};

class DialogFitTest : public QObject {
    Q_OBJECT
  private slots:
    void everyTextFitsInEveryLanguage();
};

class ProgressWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void templateLayoutAndEvents();
    void scanWithCancelFromTheWindow();
    void twoSidedJobWithCancel();
};

}  // namespace brelvin::test
