/*
 * Writes the fixed files of the document's frameset: the button images, bookmark.html (an optional
 * outline plus one link per page), index.html (the frameset), nav.html (the navigation bar and its
 * script) and func.js (the script every page loads), plus find.js when search is on. generate
 * writes them all in one pass from page_count_, outline_ and search_. The text files are built by
 * splicing the raw string pieces below with numbers and optional parts, so the pieces must be
 * joined in the order the builders use. The scripts reach other frames directly when the browser
 * allows it, and otherwise send postMessage objects tagged with a "halvane" field.
 */
#include "html/html_files_collection.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "html/button_images.h"
#include "html/document_search.h"
#include "html/html_escape.h"
#include "tk/tk_exception.h"
#include "tk/tk_file.h"
#include "tk/tk_trace.h"

namespace {

// bookmark_text depends on this head containing "-->\n</style>", where the outline's style rules
// are inserted, and on it ending in exactly "<table>\n", which it cuts off to place the outline
// before the table.
const char bookmark_head[] = R"HTML(<html>
<head>
<style type="text/css">
<!--
    .page  {text-decoration: none; font-family: Geneva, Arial, Helvetica,sans-serif; font-size: 14px; }
    .small {font-family: Arial, Helvetica, sans-serif; font-size: 11px; }
    A:link {text-decoration: none; color: #3300FF}
    A:visited {text-decoration: none; color: #CC00FF}
    A:active {text-decoration: #FF0000}
    A:hover {text-decoration: underline; color:#FF0000}
    img { border: 0px }
-->
</style>
</head>
<body bgcolor="#FFFFFF">
<table>
)HTML";

// Both %03d are the page number.
const char bookmark_row[] = R"HTML(  <tr>
    <td class="page"><img align="absbottom" src="page.gif"></img>&nbsp;<a href="page_%03d.html" target="text">Page&nbsp;%03d</a></td>
  </tr>
)HTML";

// Closes the table that the head opens, or that bookmark_text reopens after the outline.
const char bookmark_tail[] = R"HTML(
</table>
</body>
</html>
)HTML";

// index.html up to the navigation bar's height...
const char index_head[] = R"HTML(<html>
<head>
<title>.</title>
<script type="text/javascript"><!--
function settitle(str)
{
    document.title=str;
}
// Pages opened from disk may not call settitle: they post their title.
if (window.addEventListener)
    window.addEventListener("message", function (e) {
        if (e.source == frames["text"] && e.data && e.data.halvane == "title")
            settitle(String(e.data.title));
    });
//-->
</script>
</head>
<frameset cols='200,*' frameborder='YES' border='1' framespacing='1' rows='*'>
<frameset  rows=')HTML";
// ...and from it on.
const char index_tail[] = R"HTML(,*' frameborder='no' framespacing=0>
<frame name='nav' src='nav.html' scrolling='no' marginheight=0 marginwidth=0 border=0>
<frame name='menu' src='bookmark.html'>
</frameset>
<frame name='text' src='page_001.html'>
</frameset>
<noframes>
<body bgcolor='#FFFFFF'>
<p>Frames support is necessary to view the document</p>
</body>
</noframes>
</html>
)HTML";

// nav.html up to the line that carries the page count...
const char nav_head[] = R"HTML(<html>
<head>
<title>.</title>
<style type="text/css">
<!--
    body{ margin-top: 5px; margin-right: 5px; margin-bottom: 5px; margin-left: 5px; background-color: #ECEADC}
    .inputBox { width: 60px; font: 10px Arial, Helvetica, Verdana, sans-serif; color: #000000; margin-top: -1px; margin-right: 0px; margin-bottom: 0px; margin-left: 0px}
    img { border: 0}
-->
</style>
<script type="text/javascript">
<!--
    var firstpage = 1;
)HTML";
// ...the rest of the variables...
const char nav_vars[] = R"HTML(    var curpage = 1;
    var curzoom = 100;
    var dp = 'dprev.gif';
    var ep = 'eprev.gif';
    var df = 'dfirst.gif';
    var ef = 'efirst.gif';
    var dn = 'dnext.gif';
    var en = 'enext.gif';
    var dl = 'dlast.gif';
    var el = 'elast.gif';
    var pd = 'dplus.gif';
    var pl = 'eplus.gif';
    var md = 'dminus.gif';
    var ms = 'eminus.gif';
    var icons=new Array(12);
)HTML";
// ...the functions...
const char nav_functions[] = R"JS(
    function preloadIcons()
    {
        var names = [dp, ep, df, ef, dn, en, dl, el, pd, pl, md, ms];
        for (var i = 0; i < 12; i++) {
            icons[i] = new Image();
            icons[i].src = names[i];
        }
    }

    // Pages opened from disk are another origin: where calling into the
    // text frame throws, send it the zoom by message instead.
    function pagerefresh()
    {
        try {
            parent.text.refresh();
        } catch (e) {
            parent.text.postMessage({ halvane: "zoom", zoom: Number(curzoom) }, "*");
        }
        parent.text.focus();
    }

    function setzoom(zoom)
    {
        if (curzoom != zoom) {
            curzoom = zoom;
            document.zoomfield.zoomlevel.selectedIndex = 10 - (zoom - 100) / 10;
            zoombutrefresh();
            pagerefresh();
        }
    }

    function zoombutrefresh()
    {
        document.images["zo"].src = (curzoom == 50) ? md : ms;
        document.images["zi"].src = (curzoom == 200) ? pd : pl;
    }

    function navbutrefresh()
    {
        if (curpage != firstpage) {
            document.images["rf"].src = ef;
            document.images["pp"].src = ep;
        } else {
            document.images["rf"].src = df;
            document.images["pp"].src = dp;
        }
        if (curpage != lastpage) {
            document.images["rl"].src = el;
            document.images["np"].src = en;
        } else {
            document.images["rl"].src = dl;
            document.images["np"].src = dn;
        }
    }

    // The buttons are refreshed even when the page stays the same, so a
    // one-page document greys next and last as soon as its page loads.
    // `request` is the number of the search's request that opened the page
    // (0: none).
    function setcurpage(pagenum, request)
    {
        if (curpage != pagenum)
            curpage = pagenum;
        navbutrefresh();
)JS";
// With search, a page that has loaded may have a hit waiting to be marked
// (find.js loads after the bar: a page may call in before it is there).
const char nav_setcurpage_search[] = R"JS(        if (typeof findpageloaded == "function")
            findpageloaded(pagenum, request);
)JS";
// Starts with the brace that closes setcurpage. It must come straight after nav_functions, or
// after nav_setcurpage_search when search is on, or setcurpage is left open.
const char nav_functions_rest[] = R"JS(    }

    function gfp()
    {
        openpage(firstpage);
    }

    function glp()
    {
        openpage(lastpage);
    }

    function gpp()
    {
        var pagenum = curpage - 1;
        if (pagenum < firstpage)
            return;
        openpage(pagenum);
    }

    function gnp()
    {
        var pagenum = curpage + 1;
        if (pagenum > lastpage)
            return;
        openpage(pagenum);
    }

    function openpage(pagenum)
    {
        var name = "" + pagenum;
        while (name.length < 3)
            name = "0" + name;
        parent.text.location = "page_" + name + ".html";
        parent.text.focus();
    }

    function zin()
    {
        if (curzoom < 200)
            setzoom(Math.abs(curzoom) + 10);
    }

    function zot()
    {
        if (curzoom > 50)
            setzoom(curzoom - 10);
    }

    function _zoommenu(selObj)
    {
        setzoom(parseInt(selObj.options[selObj.selectedIndex].value));
    }

    // A page of our frameset reports its number by message when it may not
    // call setcurpage; answer with the zoom it should show.
    if (window.addEventListener) {
        window.addEventListener("message", function (e) {
            var d = e.data;
            if (!d || d.halvane != "page" || e.source != parent.text)
                return;
            var pagenum = parseInt(d.page);
            if (pagenum >= firstpage && pagenum <= lastpage)
                setcurpage(pagenum, Number(d.request) || 0);
            e.source.postMessage({ halvane: "zoom", zoom: Number(curzoom) }, "*");
        });
        // The page may have loaded before this bar could hear it: ask again.
        window.addEventListener("load", function () {
            navbutrefresh();
            if (parent.text)
                parent.text.postMessage({ halvane: "hello" }, "*");
        });
    }
)JS";
// ...and the bar itself; the file ends without a line feed.
const char nav_body[] = R"HTML(//-->
</script>
</head>
<body>
<table class="inputBox">
  <tr>
    <td valign="baseline"><a href="#" onClick="javascript:gfp(); return false" title="First Page" aria-label="First Page"><IMG src="dfirst.gif" alt="First Page" name="rf"></IMG></a></td>
    <td valign="baseline"><a href="#" onClick="javascript:gpp(); return false" title="Previous Page" aria-label="Previous Page"><IMG src="dprev.gif" alt="Previous Page" name="pp"></IMG></a></td>
    <td valign="baseline"><a href="#" onClick="javascript:gnp(); return false" title="Next Page" aria-label="Next Page"><IMG src="enext.gif" alt="Next Page" name="np"></IMG></a></td>
    <td valign="baseline"><a href="#" onClick="javascript:glp(); return false" title="Last Page" aria-label="Last Page"><IMG src="elast.gif" alt="Last Page" name="rl"></IMG></a></td>
    <td valign="baseline"><a href="#" onClick="javascript:zot(); return false" title="Zoom Out" aria-label="Zoom Out"><IMG src="eminus.gif" alt="Zoom Out" name="zo"></IMG></a></td>
    <td valign="top">
      <form name="zoomfield">
      <select name="zoomlevel" onChange="_zoommenu(this)" class="inputBox" title="Zoom" aria-label="Zoom">
        <option value="200">200%</option>
        <option value="190">190%</option>
        <option value="180">180%</option>
        <option value="170">170%</option>
        <option value="160">160%</option>
        <option value="150">150%</option>
        <option value="140">140%</option>
        <option value="130">130%</option>
        <option value="120">120%</option>
        <option value="110">110%</option>
        <option value="100" selected>100%</option>
        <option value="90">90%</option>
        <option value="80">80%</option>
        <option value="70">70%</option>
        <option value="60">60%</option>
        <option value="50">50%</option>
      </select>
     </form>
   </td>
   <td valign="baseline"><a href="#" onClick="javascript:zin(); return false" title="Zoom In" aria-label="Zoom In"><IMG src="eplus.gif" alt="Zoom In" name="zi"></IMG></a></td>
  </tr>
</table>
)HTML";
// Closes the body after the bar and, with search, after the find bar and its scripts.
const char nav_end[] = R"HTML(</body>
</html>)HTML";

// refresh rescales the page from values stored in ids and names. The body id holds the base font
// size. An img name and a div id each hold two numbers, split at the colon after the first
// character is skipped. For example, a div id of the form "?120:45" at zoom 150 moves the div to
// left 180px, top 67.5px. A span's font size is rescaled from its id only when the span already
// has an inline size. Zoom messages are only accepted between 50 and 200, the range the bar
// offers.
const char func_js[] =
    R"JS(// Page side of the document set: every page_NNN.html loads this file and
// defines zoomlevel, oldzoom and pagetitle before its body calls setpagenum.
//
// The frames reach each other directly where the browser lets them (a web
// server). Pages opened from disk are each their own origin, so there the
// same news travels by postMessage: the page tells index.html its title and
// nav.html its number, and nav.html answers with its zoom.

var navzoom = 100;    // the navigation bar's zoom as last heard by message
var pagenum = 0;      // this page's number once setpagenum has run

function ie_getElementsByTagName(str)
{
    if (str == "*")
        return document.all;
    return document.all.tags(str);
}

function refresh()
{
    if (!parent || !parent.nav)
        return;
    var zoom = navzoom;
    try {
        zoom = parent.nav.curzoom;
    } catch (e) {
    }
    if (isNaN(parseInt(zoom)) || zoomlevel == zoom)
        return;
    oldzoom = zoomlevel;
    zoomlevel = zoom;
    if (document.all)
        document.getElementsByTagName = ie_getElementsByTagName;

    var body = document.body;
    if (body.id)
        body.style.fontSize = parseInt(parseInt(body.id) * zoomlevel / 100) + "px";

    var i, colon, list = document.getElementsByTagName("img");
    for (i = 0; i < list.length; i++) {
        var name = list[i].name;
        if (!name || (colon = name.indexOf(":")) < 0)
            continue;
        var height = parseInt(name.substring(1, colon));
        var width = parseInt(name.substring(colon + 1));
        list[i].width = width * zoomlevel / 100;
        list[i].height = height * zoomlevel / 100;
    }

    list = document.getElementsByTagName("span");
    for (i = 0; i < list.length; i++) {
        list[i].style.verticalAlign = "bottom";
        if (list[i].style.fontSize && list[i].id)
            list[i].style.fontSize = parseInt(parseInt(list[i].id.substring(1)) * zoomlevel / 100) + "px";
    }

    list = document.getElementsByTagName("div");
    for (i = 0; i < list.length; i++) {
        var id = list[i].id;
        if (!id || (colon = id.indexOf(":")) < 0)
            continue;
        var left = parseInt(id.substring(1, colon)) * zoomlevel / 100;
        var top = parseInt(id.substring(colon + 1)) * zoomlevel / 100;
        if (document.all) {
            list[i].style.pixelLeft = left;
            list[i].style.pixelTop = top;
        } else {
            list[i].style.left = left + "px";
            list[i].style.top = top + "px";
        }
    }
}

// The number the search in the navigation bar gave the request that opened
// this page (page_NNN.html?find=N), 0 when it did not open it.
function navrequest()
{
    var m = /[?&]find=(\d+)/.exec(location.search);
    return m ? Number(m[1]) : 0;
}

function setpagenum(num)
{
    pagenum = num;
    if (parent.menu) {
        try {
            parent.settitle(pagetitle);
            if (parent.nav)
                parent.nav.setcurpage(num, navrequest());
        } catch (e) {
            parent.postMessage({ halvane: "title", title: pagetitle }, "*");
            if (parent.nav)
                parent.nav.postMessage({ halvane: "page", page: num, request: navrequest() }, "*");
        }
    }
    refresh();
}

// Only the navigation bar of our own frameset is listened to.
if (window.addEventListener)
    window.addEventListener("message", function (e) {
        var d = e.data;
        if (!d || parent == window || e.source != parent.nav)
            return;
        if (d.halvane == "zoom" && d.zoom >= 50 && d.zoom <= 200) {
            navzoom = d.zoom;
            refresh();
        } else if (d.halvane == "hello" && pagenum > 0) {
            setpagenum(pagenum);
        }
    });
)JS";

}  // namespace

// Only stores the page count and path. Nothing is written until generate runs.
html_files_collection::html_files_collection(const std::string& source_path, int page_count)
    : page_count_(page_count), source_path_(source_path) {
    tk_trace(2, "html_files_collection::ctor");
}

void html_files_collection::generate() {
    tk_trace(2, "html_files_collection::generate");
    // Each button image is written under its own file name. The extra search images are written
    // only when search_ is set.
    for (const button_images::picture& p : button_images::all)
        create_image_file(p.file_name, p.bytes, p.length);
    if (search_)
        for (const button_images::picture& p : button_images::search)
            create_image_file(p.file_name, p.bytes, p.length);
    // Every text file is written through write_text, so each is created or emptied and then filled
    // in full.
    write_text("bookmark.html", bookmark_text(page_count_, outline_));
    write_text("index.html", index_text(search_));
    write_text("nav.html", nav_text(page_count_, search_));
    write_text("func.js", func_js_text());
    // nav.html also loads search.js, which is not written here. find.js is written only together
    // with the search bar that loads it.
    if (search_) write_text("find.js", find_script_text());
}

// The text's bytes go through the same writer as the images. The length is narrowed to uint32_t.
void html_files_collection::write_text(const char* file_name, const std::string& text) {
    create_image_file(file_name, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<uint32_t>(text.size()));
}

void html_files_collection::create_image_file(const char* file_name, const unsigned char* bytes,
                                              uint32_t length) {
    tk_trace(2, "html_files_collection::create_image_file(%s,%d)", file_name, (int)length);
    // Read-write, created or emptied; the close writes the last bytes.
    tk_stdio_file file(file_name, tk_file::mode_write | tk_file::mode_create);
    // The whole buffer is written in one call from offset 0. A length of 0 leaves an empty file.
    file.put_at(0, bytes, length);
    file.close();
}

namespace {

// The outline's entries as nested lists, each title a link to its place in
// the page frame where it has one.
void append_outline(std::string& text, const std::vector<outline_entry>& entries, int depth) {
    // Each level indents by two spaces per depth step, and children are called with depth + 2. At
    // depth 0, for example, the ul starts in column 0, its li items in column 2 and a child ul in
    // column 4.
    const std::string indent(2 * depth, ' ');
    text += indent + "<ul class=\"outline\">\n";
    for (const outline_entry& e : entries) {
        // Titles are written as ASCII with numeric references, because this page declares no
        // character set. The link target is attribute-escaped separately after place_href builds
        // it.
        const std::string title = html_escape_text_ascii(e.title);
        text += indent + "  <li>";
        // An entry without a place is written as plain text, so it still shows in the tree but
        // cannot be clicked.
        if (e.place)
            text += "<a href=\"" + html_escape_attribute(place_href(*e.place, false)) +
                    "\" target=\"text\">" + title + "</a>";
        else
            text += title;
        // When an entry has children, the nested list goes on its own lines, and the closing </li>
        // is indented to line up with the opening <li>.
        if (!e.kids.empty()) {
            text += "\n";
            append_outline(text, e.kids, depth + 2);
            text += indent + "  ";
        }
        text += "</li>\n";
    }
    text += indent + "</ul>\n";
}

}  // namespace

std::string html_files_collection::bookmark_text(int page_count,
                                                 const std::vector<outline_entry>& outline) {
    std::string text = bookmark_head;
    // With no outline, the head is used unchanged and the page holds only the table of pages.
    if (!outline.empty()) {
        // The outline's look joins the style sheet; the outline goes
        // before the table of pages.
        text.insert(text.find("-->\n</style>"),
                    "    ul.outline { margin: 0; padding-left: 14px; font-family: Geneva, Arial, "
                    "Helvetica, sans-serif; font-size: 13px; }\n"
                    "    nav > ul.outline { margin: 4px 0 8px 0; padding-left: 18px; }\n");
        // Removes the "<table>\n" that the head ends with, so the nav element sits between the
        // body tag and a table reopened right after it.
        text.erase(text.size() - std::strlen("<table>\n"));
        text += "<nav aria-label=\"Contents\">\n";
        append_outline(text, outline, 0);
        text += "</nav>\n<table>\n";
    }
    // A row grows by one byte per extra digit beyond three.
    char row[sizeof bookmark_row + 32];
    // One row per page from 1 to page_count; a count of 0 or less gives an empty table. Page 7,
    // for example, yields a link to page_007.html labelled Page&nbsp;007. The 32 spare bytes cover
    // the widest int on both placeholders.
    for (int i = 1; i <= page_count; ++i) {
        // The same number fills both placeholders. snprintf returns the row's length, so exactly
        // that many bytes are appended.
        int n = std::snprintf(row, sizeof row, bookmark_row, i, i);
        text.append(row, static_cast<size_t>(n));
    }
    text += bookmark_tail;
    return text;
}

std::string html_files_collection::index_text(bool search) {
    // The search row needs a taller navigation bar.
    return std::string(index_head) + (search ? "64" : "30") + index_tail;
}

std::string html_files_collection::nav_text(int page_count, bool search) {
    std::string text = nav_head;
    // lastpage is declared right after firstpage, so the bar's functions can test curpage against
    // both. gnp and glp never go past this count.
    text += "    var lastpage = " + std::to_string(page_count) + ";\n";
    text += nav_vars;
    text += nav_functions;
    // Spliced into the body of setcurpage, so a page that finishes loading also reports to the
    // search code when that code is present.
    if (search) text += nav_setcurpage_search;
    text += nav_functions_rest;
    // nav_body leaves the body open, so the optional search markup and nav_end can follow it.
    text += nav_body;
    // The page texts and the search code come after the bar's own script,
    // whose setcurpage they hear from.
    if (search)
        text += find_bar_html() +
                "<script src=\"search.js\" charset=\"utf-8\"></script>\n"
                "<script src=\"find.js\" charset=\"utf-8\"></script>\n";
    // Closes the document after the optional search markup, so that markup stays inside the body.
    text += nav_end;
    return text;
}

// Returns the same fixed script on every call. Unlike the other builders, it needs no page count
// or search flag.
std::string html_files_collection::func_js_text() { return func_js; }
