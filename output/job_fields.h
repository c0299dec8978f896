// The fields of one push-scan job: filled from the settings file and the push
// command before the scan thread starts, read by page output while pages
// arrive and when the job ends.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codes/save_file_type.h"
#include "config/document_choices.h"
#include "config/model_flags.h"
#include "config/name_template.h"
#include "ocr/recognized_text.h"
#include "output/multi_pdf_writer.h"
#include "output/stack_split.h"

namespace brelvin {

struct JobFields {
    ModelFlags flags;         // the package's model, set by the application at start-up
    std::string save_folder;  // m_szSavePath: UTF-8, at most 259 UTF-16 units
    std::vector<std::string> m_lstScanFile;  // paths saved in this job, in order
    std::int32_t m_bAutoOpenFile = 0;
    std::int32_t m_bOpenFolder = 0;
    std::int32_t m_nFileType = 0;  // SaveFileType
    std::int32_t m_nResolution = 0;
    std::int32_t m_nColorMode = 0;
    std::int32_t m_nScanSource = 0;
    std::int32_t multi_page = 0;  // m_MutilePage: 1 = the job scans many pages
    std::int32_t m_nOddFileCount = 0;
    std::int32_t m_nEvenFileCount = 0;
    std::string m_szDuplexBaseName;
    std::int32_t m_nImageWidth = 0;   // pixels
    std::int32_t m_nImageHeight = 0;  // pixels
    bool skip_blank_pages = false;    // the user's choice: blank pages are left out
    bool upright_pages = false;       // the user's choice: turned pages are turned upright
    bool straighten_pages = false;    // the user's choice: pages fed askew are turned straight
    // Where a document job's stack is split into documents.
    SplitChoice split;
    // When the desktop hears that the job ended.
    NotifyChoice notify = NotifyChoice::kBackground;
    // The user's choice: documents keep black-and-white pages as CCITT
    // Group 4 and grey ones as one-component JPEG.
    bool compact_pages = false;
    // The code set's name template (config/name_template.h); empty: the
    // img-YYMMDDhhmmss-NNN names.
    std::string name_template;
    // What its fields are filled with; the page count and the text fields
    // are set for each file before it is named.
    NameFields name_fields;
    // What is done with the saved files at the end (output/hand_off.h);
    // empty: nothing.
    std::string hand_off;
    // Pages left out as blank, by their place in scan order (0 first).
    std::vector<std::size_t> blank_pages_left_out;
    // The words recognised on a document's pages, by their temporary page's
    // path (pages without are pictures only).
    std::map<std::string, RecognizedPage> page_text;
    // A document's temporary pages that were turned upright by a quarter:
    // each is the job's page size turned, as wide as the others are high.
    std::set<std::string> pages_turned_sideways;
    // What marks a document's temporary pages bear for the split, by their
    // path (unmarked pages are printed pages).
    std::map<std::string, PageMark> page_marks;
    // How a compact document's temporary pages hold their pictures, by path
    // (pages without: the default colour JPEG).
    std::map<std::string, PdfPageImage> page_images;
};

}  // namespace brelvin
