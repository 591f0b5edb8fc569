#pragma once
// The window's "PDF" and "打印" commands of the document menu, over transfer::Host.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/host.h"
#include "export/print_page.h"
#include "model/model.h"

namespace transfer {

namespace fs = std::filesystem;

// Saves the document as an A4 PDF file chosen in the save panel. The file is written beside
// the target first and moved over it only once it is a non-empty regular file, so a failed
// export leaves an older file as it was.
void export_pdf(Host& host, const std::string& id);
// Prints the document through the print dialog.
void print_doc(Host& host, const std::string& id);

// What the toast of a job under way says: the pictures read and scaled for its page so far,
// then, for an export, that the PDF is being written; a print being prepared says so until its
// dialog opens.
enum class PrintCommand : uint8_t { Export, Print };
std::string progress_text(PrintCommand command, size_t pictures, size_t prepared, bool laying_out);
// What a finished job says when its page left pictures out: how many, and the names of the
// first few.
std::string left_out_text(PrintCommand command, const std::vector<std::string>& names);

// The printable page of a document, built with light colours whatever the interface shows;
// `beside` is the folder of a Markdown file opened where it lies, whose pictures it shows;
// `unavailable` receives the names of the pictures it could not show.
std::string printable_page(const model::Document& doc, const std::vector<std::string>& sub_pages,
                           const std::optional<fs::path>& beside = std::nullopt, html::Progress* progress = nullptr,
                           std::vector<std::string>* unavailable = nullptr);

// A new empty hidden file beside the target for the output to be written to; none when the
// folder cannot take one. Files of that form which a job killed before its end left in the
// folder (older than this process) are removed first.
std::optional<fs::path> temp_beside(const fs::path& target);
// Whether a file name has the form of those output files.
bool is_output_temp(std::string_view name);
// Removes the output files of that form older than this process from a folder.
void remove_stale_output(const fs::path& folder);
// Moves the written output over the target when it is a non-empty regular file; otherwise
// removes it and leaves the target untouched. True when the target now holds the output.
bool place_output(const fs::path& temp, const fs::path& target);

}  // namespace transfer
