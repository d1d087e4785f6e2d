#include "html_files_collection.h"

#include "tk_trace.h"

html_files_collection::html_files_collection(const std::string& source_path, int page_count)
    : page_count_(page_count), source_path_(source_path)
{
    tk_trace(2, "html_files_collection::ctor");
}

void html_files_collection::generate()
{
    tk_trace(2, "html_files_collection::generate");
}

void html_files_collection::create_image_file(const char* file_name, const unsigned char* bytes,
                                              uint32_t length)
{
    tk_trace(2, "html_files_collection::create_image_file(%s,%d)", file_name, (int)length);
}

std::string html_files_collection::bookmark_text(int) { return {}; }
std::string html_files_collection::index_text() { return {}; }
std::string html_files_collection::nav_text(int) { return {}; }
std::string html_files_collection::func_js_text() { return {}; }
