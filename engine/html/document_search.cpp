/*
 * Builds the three pieces of the frameset's search. `search_data_script` writes each page's text
 * as a JavaScript array of string literals. `find_script_text` returns the script shared by the
 * navigation bar and the pages, and `find_bar_html` returns the bar's search row. In the script,
 * the bar folds the page texts once, lists hits as (page, nth) pairs and opens or messages the
 * text frame. A page that includes the script tag marks the hits of each message it gets. Both
 * sides fold and count with the same functions, so a hit's nth means the same on either side.
 */
#include "html/document_search.h"

#include <cstdio>

namespace {

// findfold records, for each folded character, the text node and source offsets it came from, so
// marks wrap the original text. findall counts hits that do not overlap: "aa" in "aaa" is one hit.
// The message listener acts only on messages from the parent's nav frame. findstep wraps with
// (findcur + dir + n) % n: with 5 hits, stepping back from hit 0 shows hit 4. findshow numbers
// each page it opens. findpageloaded marks only when the load matching the newest number reports,
// so an older load marks nothing.
const char find_js[] = R"JS(// Search across the document's pages.
//
// nav.html finds the hits of the search field in the page texts of
// search.js and has the text frame show the page of a hit; the page marks
// the hits of the query it is sent by message (which also crosses between
// pages opened from disk, each its own origin) and scrolls the one asked for
// into view. Both sides fold the text the same way (findfold), so they count
// the same hits.

// The text of `parts` one after the other, folded: compatibility
// decomposition without combining marks, lower case, every run of blanks
// one space, none at the start. With `map`, map.part[i], map.start[i] and
// map.end[i] say where folded character i came from.
function findfold(parts, map)
{
    var out = "", blank = true;
    for (var p = 0; p < parts.length; p++) {
        var s = parts[p];
        for (var i = 0; i < s.length; ) {
            var cp = s.codePointAt(i), n = cp > 0xFFFF ? 2 : 1, f;
            if (cp < 128)
                f = (cp <= 32 || cp == 127) ? " " : s.charAt(i).toLowerCase();
            else if (/\s/.test(s.charAt(i)))
                f = " ";
            else
                f = s.substr(i, n).normalize("NFKD").replace(/\p{M}/gu, "").toLowerCase();
            for (var k = 0; k < f.length; k++) {
                var c = f.charAt(k);
                if (c == " " || /\s/.test(c)) {
                    if (blank)
                        continue;
                    c = " ";
                    blank = true;
                } else {
                    blank = false;
                }
                out += c;
                if (map) {
                    map.part.push(p);
                    map.start.push(i);
                    map.end.push(i + n);
                }
            }
            i += n;
        }
    }
    return out;
}

// The query as it is matched: folded, without a blank at its end.
function findquery(text)
{
    return findfold([String(text)]).replace(/ $/, "");
}

// Where `query` (folded) starts in `text` (folded), hits not overlapping.
function findall(text, query)
{
    var at = [];
    if (!query)
        return at;
    for (var i = text.indexOf(query); i >= 0; i = text.indexOf(query, i + query.length))
        at.push(i);
    return at;
}

// ---- the page: marks hits

var findmarks = [];

function findunmark()
{
    for (var i = 0; i < findmarks.length; i++) {
        var m = findmarks[i], up = m.parentNode;
        if (!up)
            continue;
        while (m.firstChild)
            up.insertBefore(m.firstChild, m);
        up.removeChild(m);
        up.normalize();
    }
    findmarks = [];
}

// Marks every hit of `query` (folded) on this page and scrolls hit `nth`
// (0 first; the last one when the page has fewer) into view.
// Whether the text of element `e` is shown transparent (text the page
// picture draws).
function findclear(e)
{
    var c = window.getComputedStyle ? getComputedStyle(e).color : "";
    return /^rgba\(.*,\s*0\)$/.test(c) || c == "transparent";
}

function findmark(query, nth)
{
    findunmark();
    var nodes = [], texts = [];
    var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
    for (var t = walk.nextNode(); t; t = walk.nextNode()) {
        var tag = t.parentNode.nodeName;
        if (tag != "SCRIPT" && tag != "STYLE") {
            nodes.push(t);
            texts.push(t.data);
        }
    }
    var map = { part: [], start: [], end: [] };
    var hits = findall(findfold(texts, map), query);
    if (!hits.length)
        return;
    if (nth >= hits.length)
        nth = hits.length - 1;
    var shown = null;
    // From the last hit back: wrapping a piece of a text node leaves the
    // node's text before it, and the offsets of earlier pieces, as they were.
    for (var h = hits.length - 1; h >= 0; h--) {
        var first = hits[h], last = first + query.length - 1;
        for (var j = last; j >= first; j--) {
            var part = map.part[j], end = map.end[j];
            while (j > first && map.part[j - 1] == part)
                j--;
            // The blanks between two rows' elements stay as they are.
            if (!/\S/.test(nodes[part].data.substring(map.start[j], end)))
                continue;
            var range = document.createRange();
            range.setStart(nodes[part], map.start[j]);
            range.setEnd(nodes[part], end);
            var mark = document.createElement("mark");
            mark.style.color = "inherit";
            // Over text kept transparent the page picture shows the glyphs:
            // a mark lets them through.
            var clear = findclear(nodes[part].parentNode);
            if (h == nth)
                mark.style.background = clear ? "rgba(255, 150, 50, 0.4)" : "#FF9632";
            else
                mark.style.background = clear ? "rgba(255, 255, 0, 0.4)" : "#FFFF00";
            range.surroundContents(mark);
            findmarks.push(mark);
            if (h == nth)
                shown = mark;
        }
    }
    if (shown && shown.scrollIntoView)
        shown.scrollIntoView({ block: "center", inline: "nearest" });
}

if (window.addEventListener)
    window.addEventListener("message", function (e) {
        var d = e.data;
        if (!d || d.halvane != "find" || parent == window || e.source != parent.nav)
            return;
        findmark(String(d.query), Number(d.nth));
    });

// ---- the navigation bar: finds hits, steps through them

var findpages = null;  // the pages' folded texts, made at the first search
var findlast = "";     // the query findhits belongs to
var findhits = [];     // { page, nth }: the nth hit on page `page`
var findcur = -1;      // the hit shown last, or asked for last while its page loads
var findrequests = 0;  // pages opened to show a hit, numbered (page_NNN.html?find=N)
var findgoing = null;  // { request, page, query, nth }: the last one, until it loads

function findstatus(text)
{
    var s = document.getElementById("findstatus");
    if (s)
        s.textContent = text;
}

// Enter: the next hit; shift+Enter: the one before.
function findkey(e)
{
    if (e.key != "Enter" && e.keyCode != 13)
        return true;
    if (e.preventDefault)
        e.preventDefault();
    findstep(e.shiftKey ? -1 : 1);
    return false;
}

function findreset()
{
    findlast = "";
    findhits = [];
    findcur = -1;
    findstatus("");
    if (findgoing)
        findgoing.query = "";
}

// Shows the next hit (dir 1) or the one before (dir -1): from the hit shown
// last while its page is still shown or still on its way (a press before
// the page of the one before has loaded counts from that one), else from
// the page shown; wrapping around the document at either end.
function findstep(dir)
{
    var query = findquery(document.getElementById("find").value);
    if (!query) {
        findreset();
        return;
    }
    if (query != findlast) {
        if (!findpages) {
            findpages = [];
            var texts = (typeof halvane_pages == "undefined") ? [] : halvane_pages;
            for (var p = 0; p < texts.length; p++)
                findpages.push(findfold([texts[p]]));
        }
        findreset();
        findlast = query;
        for (var q = 0; q < findpages.length; q++) {
            var at = findall(findpages[q], query);
            for (var i = 0; i < at.length; i++)
                findhits.push({ page: q + 1, nth: i });
        }
    }
    var n = findhits.length, k;
    if (!n) {
        findstatus("not found");
        return;
    }
    if (findcur >= 0 && (findhits[findcur].page == curpage || findgoing)) {
        k = (findcur + dir + n) % n;
    } else if (dir > 0) {
        for (k = 0; k < n && findhits[k].page < curpage; k++)
            ;
        if (k == n)
            k = 0;
    } else {
        for (k = n - 1; k >= 0 && findhits[k].page > curpage; k--)
            ;
        if (k < 0)
            k = n - 1;
    }
    findcur = k;
    findstatus((k + 1) + " of " + n);
    findshow(findhits[k]);
}

function findsend(query, nth)
{
    if (query)
        parent.text.postMessage({ halvane: "find", query: query, nth: nth }, "*");
}

// The page shown is marked at once, unless a page is still on its way: that
// one would replace it. Otherwise the hit's page is opened, numbered, and
// marked when that very load reports (findpageloaded); the browser keeps only
// the last page a frame was sent to, and loads of earlier requests, which may
// still report, mark nothing, so the last press always wins. (A request whose
// load never comes, the reader having opened another page meanwhile, only
// makes the next press open its page again.)
function findshow(hit)
{
    if (!findgoing && hit.page == curpage) {
        findsend(findlast, hit.nth);
        return;
    }
    findgoing = { request: ++findrequests, page: hit.page, query: findlast, nth: hit.nth };
    var name = "" + hit.page;
    while (name.length < 3)
        name = "0" + name;
    parent.text.location = "page_" + name + ".html?find=" + findgoing.request;
}

// Called by setcurpage when a page of the set has loaded (or says again that
// it is there); `request` is the number in its address, 0 for none.
function findpageloaded(pagenum, request)
{
    var going = findgoing;
    if (!going || request != going.request || pagenum != going.page)
        return;
    findgoing = null;
    findsend(going.query, going.nth);
}
)JS";

// Typing calls findreset, so any edit drops the hit list and the next Enter searches again. The
// links return false so "#" never navigates, and the status span announces "k of n" or "not found"
// through aria-live.
const char find_bar[] = R"HTML(<div style="white-space: nowrap; margin-top: 3px">
<input type="search" id="find" style="width: 96px; font: 11px Arial, Helvetica, sans-serif" placeholder="Find" title="Find in the document" aria-label="Find in the document" onkeydown="return findkey(event)" oninput="findreset()">
<a href="#" onClick="javascript:findstep(-1); return false" title="Previous Hit" aria-label="Previous Hit"><IMG src="findprev.gif" alt="Previous Hit" align="absmiddle"></IMG></a>
<a href="#" onClick="javascript:findstep(1); return false" title="Next Hit" aria-label="Next Hit"><IMG src="findnext.gif" alt="Next Hit" align="absmiddle"></IMG></a>
<span id="findstatus" aria-live="polite" style="font: 10px Arial, Helvetica, sans-serif"></span>
</div>
)HTML";

// A JavaScript string literal's text for UTF-8 `s`: quote, backslash and
// control characters escaped, and the two line separators a string literal
// once could not hold; everything else as it is.
void append_js_string(std::string& out, const std::string& s) {
    // The literal is double-quoted; the text goes between unchanged except for the escapes below.
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Quote and backslash would end or alter the literal, so each gets a backslash.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes already written as the escape; the loop's ++i moves
            // past the lead byte.
            i += 2;
        } else {
            // Other bytes, including every byte of other multi-byte UTF-8 sequences, are copied as
            // they are, which keeps the file close to the text's size.
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

}  // namespace

// A page that carries this tag loads the same find.js as the bar, which gives it the listener that
// marks hits.
const char* const find_page_script_tag = "<script src=\"find.js\"></script>\n";

std::string search_data_script(const std::vector<std::string>& page_texts) {
    size_t size = 64;
    // A starting capacity: 64 for the framing plus four per page for quotes, comma and newline.
    // The header line and escapes can exceed it, and the string then just grows.
    for (const std::string& t : page_texts) size += t.size() + 4;
    std::string out;
    out.reserve(size);
    out += "// The text of every page, for the search in nav.html (find.js).\nvar halvane_pages = [\n";
    for (size_t i = 0; i < page_texts.size(); ++i) {
        // Blanks at a page's end find nothing.
        const std::string& t = page_texts[i];
        size_t end = t.size();
        while (end > 0 && t[end - 1] == ' ') --end;
        append_js_string(out, t.substr(0, end));
        // A comma after every entry but the last; an empty list gives just the header and "];".
        out += i + 1 < page_texts.size() ? ",\n" : "\n";
    }
    out += "];\n";
    return out;
}

// Each call returns a fresh std::string copy of the constant.
std::string find_script_text() { return find_js; }

std::string find_bar_html() { return find_bar; }
