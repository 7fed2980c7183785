/*
 * Turns HTML text into a PageContent in one forward pass. Run alternates between the text up to
 * the next '<' and the markup starting there, and the functions that consume input leave position_
 * just past what they took. Start tags append elements and, unless void or self-closed, push them
 * on a stack of open elements; end tags cut that stack back. The stack tells which element holds a
 * piece of text and which ancestor a box is measured from. A missing terminator consumes the rest
 * of the input instead of failing.
 */
#include "page_content.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace browser_double {
namespace {

// U+00A0 is left out on purpose: it must survive trimming and collapsing until Text writes it as a
// plain space.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool OneOf(const std::wstring& name, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

// These elements have no end tag, so StartTag keeps them off the open stack. Otherwise text after
// a br would be credited to the br instead of the element around it.
bool IsVoid(const std::wstring& name) {
  return OneOf(name, {L"area", L"base", L"br", L"col", L"embed", L"hr", L"img", L"input", L"link",
                      L"meta", L"param", L"source", L"track", L"wbr"});
}

// Tags whose start or end begins a new line of painted text.
bool BreaksLine(const std::wstring& name) {
  return OneOf(name, {L"body", L"br", L"center", L"div", L"form", L"h1", L"h2", L"h3", L"h4",
                      L"h5", L"h6", L"hr", L"li", L"ol", L"p", L"table", L"tr", L"ul"});
}

// Decodes in a single pass and never rescans its output, so "&amp;lt;" gives "&lt;" and not "<".
// Anything it does not recognise stays in the text as written.
std::wstring DecodeEntities(const std::wstring& text) {
  static constexpr struct {
    const wchar_t* name;
    wchar_t character;
  } kNamed[] = {{L"amp", L'&'}, {L"lt", L'<'},   {L"gt", L'>'},
                {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", L'\u00A0'}};
  std::wstring decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // An '&' counts as an entity only if a ';' follows at most 10 characters later; otherwise a
    // bare '&' in prose would pair with some distant semicolon.
    const size_t end = text[i] == L'&' ? text.find(L';', i) : std::wstring::npos;
    if (end == std::wstring::npos || end - i > 10) {
      decoded += text[i];
      continue;
    }
    const std::wstring name = text.substr(i + 1, end - i - 1);
    bool known = false;
    if (name.size() > 1 && name[0] == L'#') {
      const bool hex = name[1] == L'x' || name[1] == L'X';
      wchar_t* stop = nullptr;
      const unsigned long code = wcstoul(name.c_str() + (hex ? 2 : 1), &stop, hex ? 16 : 10);
      // The whole name must be digits, and the code must fit one 16-bit wchar_t. "&#x41;" gives
      // 'A'. "&#x;" has no digits, parses as 0 and is refused by code > 0, so it stays literal.
      if (stop && *stop == L'\0' && code > 0 && code < 0x10000) {
        decoded += static_cast<wchar_t>(code);
        known = true;
      }
    } else {
      for (const auto& entity : kNamed) {
        if (name == entity.name) {
          decoded += entity.character;
          known = true;
        }
      }
    }
    if (known) {
      // Jumps to the ';', which the loop's increment then passes. In the other branch only the '&'
      // is copied and the name is read again as ordinary text.
      i = end;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Reads "12px" or "12" as 12; false for anything else.
bool ParsePixels(const std::wstring& value, LONG* pixels) {
  const std::wstring text = Lower(Trim(value));
  wchar_t* stop = nullptr;
  const long number = wcstol(text.c_str(), &stop, 10);
  // wcstol leaves stop at the start when it finds no number, as for "auto". What follows the
  // number must be exactly "px" or nothing, so "12.5px" and "50%" fail, and a failure leaves
  // *pixels untouched.
  if (stop == text.c_str()) return false;
  const std::wstring unit = stop;
  if (!unit.empty() && unit != L"px") return false;
  *pixels = number;
  return true;
}

// Serves one page only: Run moves page_ out at its end, and html_ is a reference, so the caller's
// string must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::wstring& html) : html_(html) {}

  PageContent Run() {
    while (position_ < html_.size()) {
      const size_t tag = html_.find(L'<', position_);
      if (tag == std::wstring::npos) {
        Text(html_.substr(position_));
        break;
      }
      Text(html_.substr(position_, tag - position_));
      position_ = tag;
      Markup();
    }
    // Guarantees the BODY that page_content.h promises, even for an empty file or a bare fragment.
    // The added one comes last and carries no attributes.
    if (std::none_of(page_.elements.begin(), page_.elements.end(),
                     [](const PageElement& e) { return e.tag == L"BODY"; })) {
      PageElement body;
      body.tag = L"BODY";
      page_.elements.push_back(body);
    }
    page_.text = Trim(page_.text);
    return std::move(page_);
  }

 private:
  // Refers to the element by index because page_.elements keeps growing, and a reallocation would
  // invalidate pointers.
  struct Open {
    std::wstring name;  // lower case
    size_t element;
  };

  // Appends text to the page with whitespace collapsed. The check looks at the end of page_.text,
  // not of this piece, so collapsing also works across tags: "a " followed by " b" in a child
  // element gives "a b".
  void Text(const std::wstring& raw) {
    if (raw.empty()) return;
    const std::wstring text = DecodeEntities(raw);
    const bool visible = std::any_of(text.begin(), text.end(), [](wchar_t c) {
      return !IsSpace(c) && c != L'\u00A0';
    });
    // Marks only the innermost open element, not its ancestors. Text outside every element still
    // reaches page_.text but marks nothing.
    if (visible && !open_.empty()) page_.elements[open_.back().element].holdsText = true;
    for (wchar_t c : text) {
      if (IsSpace(c)) {
        if (!page_.text.empty() && page_.text.back() != L' ' && page_.text.back() != L'\n') {
          page_.text += L' ';
        }
      } else {
        // A no-break space skips the check above, so two in a row stay two spaces.
        page_.text += c == L'\u00A0' ? L' ' : c;
      }
    }
  }

  // Adds a newline only after actual text, so adjoining block tags, such as the end of one p and
  // the start of the next, produce one line break and no empty lines.
  void LineBreak() {
    while (!page_.text.empty() && page_.text.back() == L' ') page_.text.pop_back();
    if (!page_.text.empty() && page_.text.back() != L'\n') page_.text += L'\n';
  }

  void SkipPast(const wchar_t* end) {
    const size_t found = html_.find(end, position_);
    position_ = found == std::wstring::npos ? html_.size() : found + wcslen(end);
  }

  // The raw content up to the end tag `</name`, case-insensitive; the position moves past it.
  std::wstring RawContent(const std::wstring& name) {
    // Lowering works character by character, so offsets found in the copy are valid in html_ too;
    // they count from position_.
    const std::wstring lowerRest = Lower(html_.substr(position_));
    const size_t end = lowerRest.find(L"</" + name);
    if (end == std::wstring::npos) {
      std::wstring content = html_.substr(position_);
      position_ = html_.size();
      return content;
    }
    std::wstring content = html_.substr(position_, end);
    position_ += end;
    SkipPast(L">");
    return content;
  }

  // Returns an empty string, without moving, when position_ is already on a delimiter. StartTag
  // depends on noticing that.
  std::wstring Name() {
    const size_t begin = position_;
    while (position_ < html_.size() && !IsSpace(html_[position_]) && html_[position_] != L'>' &&
           html_[position_] != L'/' && html_[position_] != L'=') {
      ++position_;
    }
    return Lower(html_.substr(begin, position_ - begin));
  }

  void SkipSpaces() {
    while (position_ < html_.size() && IsSpace(html_[position_])) ++position_;
  }

  // Expects position_ on a '<' and moves at least one character on, which is what makes Run's loop
  // end. Comments are tested before other '!' markup because a comment may contain '>'.
  void Markup() {
    if (html_.compare(position_, 4, L"<!--") == 0) {
      SkipPast(L"-->");
      return;
    }
    const wchar_t next = position_ + 1 < html_.size() ? html_[position_ + 1] : L'\0';
    if (next == L'!' || next == L'?') {
      SkipPast(L">");
      return;
    }
    if (next == L'/') {
      position_ += 2;
      EndTag(Name());
      SkipPast(L">");
      return;
    }
    // A '<' not followed by a letter is plain text, as in "a < b". At the end of the input next is
    // L'\0', so a final '<' ends up here too.
    if (!iswalpha(next)) {
      Text(L"<");
      ++position_;
      return;
    }
    ++position_;
    StartTag();
  }

  // Also drops whatever was opened inside the closed element: with b and i open, the end of b
  // removes both. An end tag that matches nothing leaves the stack alone but can still break the
  // line.
  void EndTag(const std::wstring& name) {
    if (BreaksLine(name)) LineBreak();
    for (size_t i = open_.size(); i > 0; --i) {
      if (open_[i - 1].name == name) {
        open_.resize(i - 1);
        return;
      }
    }
  }

  void StartTag() {
    const std::wstring name = Name();
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    bool selfClosed = false;
    while (position_ < html_.size()) {
      SkipSpaces();
      if (position_ >= html_.size()) break;
      if (html_[position_] == L'>') {
        ++position_;
        break;
      }
      if (html_[position_] == L'/') {
        // Counts only if no attribute follows, since the next one resets it. In href=x/ the slash
        // belongs to the unquoted value and closes nothing.
        selfClosed = true;
        ++position_;
        continue;
      }
      selfClosed = false;
      std::wstring attribute = Name();
      // Only a stray '=' yields an empty name here; without stepping over it the loop would never
      // advance.
      if (attribute.empty()) {
        ++position_;
        continue;
      }
      SkipSpaces();
      std::wstring value;
      if (position_ < html_.size() && html_[position_] == L'=') {
        ++position_;
        SkipSpaces();
        value = Value();
      }
      attributes.emplace_back(std::move(attribute), DecodeEntities(value));
    }
    // Answers whether the attribute is present, even if empty, and leaves *value alone when it is
    // not. The first of several equal names wins.
    auto attributeValue = [&](const wchar_t* wanted, std::wstring* value) {
      for (const auto& [key, text] : attributes) {
        if (key == wanted) {
          *value = text;
          return true;
        }
      }
      return false;
    };

    if (name == L"script") {
      PageScript script;
      attributeValue(L"src", &script.source);
      // Must be counted before RawContent moves position_. With two newlines up to the end of the
      // start tag the result is 2, the third line of the file.
      script.line = static_cast<unsigned>(
          std::count(html_.begin(), html_.begin() + static_cast<ptrdiff_t>(position_), L'\n'));
      // The content is consumed even when src is given, so that it is not parsed as markup; it is
      // then dropped.
      std::wstring code = selfClosed ? std::wstring() : RawContent(name);
      if (script.source.empty()) script.code = std::move(code);
      page_.scripts.push_back(std::move(script));
      return;
    }
    if (name == L"style") {
      if (!selfClosed) RawContent(name);
      return;
    }
    if (name == L"title") {
      const std::wstring title = selfClosed ? std::wstring() : RawContent(name);
      if (!page_.hasTitle) {
        page_.hasTitle = true;
        std::wstring collapsed;
        // Trimming first ensures that the first character is not a space, so collapsed is never
        // empty when back() is called.
        for (wchar_t c : Trim(DecodeEntities(title))) {
          if (!IsSpace(c)) {
            collapsed += c;
          } else if (collapsed.back() != L' ') {
            collapsed += L' ';
          }
        }
        page_.title = collapsed;
      }
      return;
    }

    if (BreaksLine(name)) LineBreak();
    PageElement element;
    element.tag = Upper(name);
    attributeValue(L"id", &element.id);
    element.hasClass = attributeValue(L"class", &element.className);
    element.hasOnclick = attributeValue(L"onclick", &element.onclick);
    if (name == L"input") {
      std::wstring type;
      element.textInput = !attributeValue(L"type", &type) || Lower(Trim(type)) == L"text";
    }
    if (name == L"body") attributeValue(L"onload", &page_.bodyOnload);
    std::wstring style;
    // Runs before the element joins open_, so the ancestor search cannot find the element itself.
    if (attributeValue(L"style", &style)) ApplyStyle(style, &element);
    page_.elements.push_back(std::move(element));
    if (!selfClosed && !IsVoid(name)) open_.push_back({name, page_.elements.size() - 1});
  }

  std::wstring Value() {
    if (position_ >= html_.size()) return std::wstring();
    const wchar_t quote = html_[position_];
    if (quote == L'"' || quote == L'\'') {
      const size_t end = html_.find(quote, position_ + 1);
      const size_t stop = end == std::wstring::npos ? html_.size() : end;
      std::wstring value = html_.substr(position_ + 1, stop - position_ - 1);
      position_ = end == std::wstring::npos ? html_.size() : end + 1;
      return value;
    }
    const size_t begin = position_;
    while (position_ < html_.size() && !IsSpace(html_[position_]) && html_[position_] != L'>') {
      ++position_;
    }
    return html_.substr(begin, position_ - begin);
  }

  void ApplyStyle(const std::wstring& style, PageElement* element) {
    LONG left = 0, top = 0, width = 0, height = 0;
    bool hasLeft = false, hasTop = false, hasWidth = false, hasHeight = false;
    size_t begin = 0;
    while (begin <= style.size()) {
      size_t end = style.find(L';', begin);
      // Needed for the loop to end: npos + 1 would wrap to 0 and start the string over.
      if (end == std::wstring::npos) end = style.size();
      const std::wstring declaration = style.substr(begin, end - begin);
      begin = end + 1;
      const size_t colon = declaration.find(L':');
      if (colon == std::wstring::npos) continue;
      const std::wstring property = Lower(Trim(declaration.substr(0, colon)));
      const std::wstring value = Trim(declaration.substr(colon + 1));
      // The last declaration of a property decides, even if unreadable: "left:5px;left:auto" ends
      // with hasLeft false.
      if (property == L"left") hasLeft = ParsePixels(value, &left);
      if (property == L"top") hasTop = ParsePixels(value, &top);
      if (property == L"width") hasWidth = ParsePixels(value, &width);
      if (property == L"height") hasHeight = ParsePixels(value, &height);
      if (property == L"cursor") element->cursor = value;
    }
    if (!(hasLeft && hasTop && hasWidth && hasHeight)) return;
    POINT origin = {0, 0};
    // Searches from the innermost element outwards. An ancestor's rect is already in page
    // coordinates, so the nearest positioned one is enough and nothing is summed up.
    for (size_t i = open_.size(); i > 0; --i) {
      const PageElement& ancestor = page_.elements[open_[i - 1].element];
      if (ancestor.positioned) {
        origin = {ancestor.rect.left, ancestor.rect.top};
        break;
      }
    }
    element->positioned = true;
    // With an ancestor at (100, 50), left 10, top 5, width 30 and height 20 give the rect 110, 55,
    // 140, 75.
    element->rect = {origin.x + left, origin.y + top, origin.x + left + width,
                     origin.y + top + height};
  }

  const std::wstring& html_;
  size_t position_ = 0;
  std::vector<Open> open_;
  PageContent page_;
};

}  // namespace

PageContent ParsePage(const std::wstring& html) { return Parser(html).Run(); }

}  // namespace browser_double
