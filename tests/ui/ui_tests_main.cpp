#include <QApplication>
#include <QTest>

#include "ui_tests.h"

namespace brelvin::test {

const ResourceLibrary& Resources(const char* code) {
    static std::map<std::string, std::unique_ptr<ResourceLibrary>> loaded;
    auto& library = loaded[code];
    if (!library) {
        library = std::make_unique<ResourceLibrary>();
        if (!library->Load(PackageDir() + "/Sarnrc" + code + ".so")) {
            qWarning("no resource library for %s: %s", code, library->LastErrorText().c_str());
        }
    }
    return *library;
}

}  // namespace brelvin::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string suite = argc > 1 ? argv[1] : "";
    // The remaining arguments go to Qt Test.
    std::vector<char*> args = {argv[0]};
    for (int i = 2; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    const int n = static_cast<int>(args.size());
    using namespace brelvin::test;
    if (suite == "SettingsDialog") {
        SettingsDialogTest t;
        return QTest::qExec(&t, n, args.data());
    }
    if (suite == "ScannersWindow") {
        ScannersWindowTest t;
        return QTest::qExec(&t, n, args.data());
    }
    if (suite == "SkinButton") {
        SkinButtonTest t;
        return QTest::qExec(&t, n, args.data());
    }
    if (suite == "MessageDialogs") {
        MessageDialogsTest t;
        return QTest::qExec(&t, n, args.data());
    }
    if (suite == "ProgressWindow") {
        ProgressWindowTest t;
        return QTest::qExec(&t, n, args.data());
    }
    if (suite == "DialogFit") {
        DialogFitTest t;
        return QTest::qExec(&t, n, args.data());
    }
    std::fprintf(stderr,
                 "usage: %s SettingsDialog|SkinButton|MessageDialogs|ProgressWindow|DialogFit\n",
                 argv[0]);
    return 2;
}
