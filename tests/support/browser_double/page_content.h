#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace browser_double {

// One element of a page as far as the double models it.
struct PageElement {
  std::wstring tag;  // upper case, as get_tagName answers
  std::wstring id;
  bool hasClass = false;
  std::wstring className;
  bool hasOnclick = false;
  std::wstring onclick;     // the attribute's script text
  bool textInput = false;   // INPUT whose type is text or not given
  std::wstring cursor;      // the inline style's cursor, empty when none
  bool positioned = false;  // the inline style gives left, top, width and height in pixels
  RECT rect = {};           // page coordinates of the box when positioned
  bool holdsText = false;   // has visible text of its own, not only inside child elements
};

struct PageScript {
  std::wstring code;    // inline code; empty when `source` is given
  std::wstring source;  // the src attribute, empty for an inline block
  unsigned line = 0;    // 0-based line of the file on which the inline code starts
};

struct PageContent {
  bool hasTitle = false;
  std::wstring title;
  std::vector<PageScript> scripts;    // in document order
  std::vector<PageElement> elements;  // in document order; a BODY is always among them
  std::wstring bodyOnload;            // the onload attribute of BODY
  std::wstring text;                  // visible text: one line per block, "\n" between lines
};

// Reads a page leniently, never failing: tags and attributes (names in any case, values quoted
// or not, entities &amp; &lt; &gt; &quot; &apos; &nbsp; &#N; &#xN;), comments, <title>, the raw
// content of <script> and <style>. Positions follow CSS for absolute boxes: an element's
// left/top count from the nearest positioned ancestor's box, else from the page's origin.
// Implicitly closed elements (a <p> ended by the next one) are not inferred: an end tag closes
// the innermost open element of its name, and elements still open at the end are closed there.
PageContent ParsePage(const std::wstring& html);

}  // namespace browser_double
