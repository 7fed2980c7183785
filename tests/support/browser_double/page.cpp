/*
 * Runs one loaded page: its scripts, timers, document events, mouse input and painting. The
 * constructor builds the script-visible objects with a pointer back to the page, and Load then
 * sets the title, runs the scripts and calls the onload handler. After that, timer and mouse calls
 * look up a handler or element and pass it to the script engine or to the document's event sinks.
 * The hovered and pressed elements are plain pointers that rely on the document keeping its
 * elements alive.
 */
#include "page.h"

#include "browser.h"
#include "common/unique_resource.h"
#include "guids.h"
#include "log.h"

namespace browser_double {
namespace {

// Timer ids are unique in the process, so a WM_TIMER still queued for a page that is gone
// never reaches a timer of the next one.
LONG nextTimerId = 1;

std::wstring DescribeElement(const ElementObject* element) {
  return element ? element->Describe() : std::wstring(L"none");
}

}  // namespace

bool ReadUtf8File(const std::wstring& path, std::wstring* text) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::string bytes;
  char chunk[16384];
  DWORD read = 0;
  while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
    bytes.append(chunk, read);
  }
  // A UTF-8 byte order mark is skipped. A file that is empty apart from it succeeds with empty
  // text, and must return early because MultiByteToWideChar fails on a zero length.
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  text->clear();
  if (bytes.size() == start) return true;
  const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start,
                                        static_cast<int>(bytes.size() - start), nullptr, 0);
  if (units <= 0) return false;
  text->resize(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, static_cast<int>(bytes.size() - start),
                      text->data(), units);
  return true;
}

Page::Page(Browser& browser, std::wstring url, std::wstring path, PageContent content)
    : browser_(browser), url_(std::move(url)), path_(std::move(path)), content_(std::move(content)) {
  document_ = MakeCom<DocumentObject>(this, content_.elements);
  window_ = MakeCom<WindowObject>(this);
  location_ = MakeCom<LocationObject>(this);
  console_ = MakeCom<ConsoleObject>(this);
  testHook_ = MakeCom<TestHookObject>(this);
}

Page::~Page() {
  // The engine is closed before the timers and objects it uses are taken down. The objects are
  // reference counted and may outlive the page, so each one is detached to drop its pointer back
  // here.
  engine_.Close();
  for (const auto& entry : timers_) KillTimer(browser_.ViewWindow(), static_cast<UINT_PTR>(entry.first));
  timers_.clear();
  document_->Detach();
  window_->Detach();
  location_->Detach();
  console_->Detach();
  testHook_->Detach();
}

void Page::Load() {
  // A page without a title shows its URL. This comes before the engine starts, so the title change
  // is fired even if scripting is unavailable.
  SetTitle(content_.hasTitle ? content_.title : url_);
  if (!engine_.Start(static_cast<IHTMLWindow2*>(window_.Get()))) return;
  for (const PageScript& script : content_.scripts) {
    if (script.source.empty()) {
      engine_.Run(script.code, script.line);
    } else {
      engine_.Run(ReadScriptSource(script.source), 0);
    }
  }
  // Runs after every page script and before onload, so the order of these steps matters to what a
  // script finds ready.
  engine_.Connect();
  if (onload_) {
    // A handler set by script wins over the body's onload text. The extra reference keeps the
    // function alive if it replaces window.onload while running.
    engine_.Call(Share(onload_.Get()).Get());
  } else if (!content_.bodyOnload.empty()) {
    engine_.Run(content_.bodyOnload, 0);
  }
}

std::wstring Page::ReadScriptSource(const std::wstring& source) const {
  // src is taken relative to the page's folder; other forms (absolute, URLs) are not read.
  std::wstring full = path_.substr(0, path_.find_last_of(L'\\') + 1) + source;
  // With the page at C:\t\a.html, the source js/x.js becomes C:\t\js\x.js.
  for (wchar_t& c : full) {
    if (c == L'/') c = L'\\';
  }
  std::wstring code;
  // A file that cannot be read is logged and yields empty code, so loading goes on with the next
  // script.
  if (!ReadUtf8File(full, &code)) LogLine(L"script error: cannot read script " + source);
  return code;
}

void Page::SetTitle(std::wstring title) {
  title_ = std::move(title);
  browser_.FireTitleChange(title_);
  if (browser_.ViewWindow()) InvalidateRect(browser_.ViewWindow(), nullptr, TRUE);
}

SIZE Page::ViewSize() const {
  RECT client = {};
  if (browser_.ViewWindow()) GetClientRect(browser_.ViewWindow(), &client);
  return {client.right, client.bottom};
}

DWORD Page::HostFlags() const { return browser_.HostFlags(); }

HRESULT Page::GetExternal(VARIANT* result) {
  ComPtr<IDispatch> external;
  const HRESULT hr = browser_.GetExternal(external.Put());
  // The host is asked even when the caller wants no result; the reference is then released by the
  // ComPtr. A host that fails or gives no object appears to script as null.
  if (!result) return S_OK;
  VariantInit(result);
  if (FAILED(hr) || !external) {
    result->vt = VT_NULL;
    return S_OK;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = external.Detach();
  return S_OK;
}

void Page::Navigate(const std::wstring& target) { browser_.RequestNavigation(target, url_); }

// Accepts a function object or a string of code and returns 0 when no timer was started. Real ids
// begin at 1, so 0 cannot be mistaken for one.
LONG Page::StartTimer(const VARIANT* handler, UINT milliseconds, bool repeat) {
  if (!handler || !browser_.ViewWindow()) return 0;
  Timer timer;
  timer.repeat = repeat;
  if (handler->vt == VT_DISPATCH && handler->pdispVal) {
    timer.function = Share(handler->pdispVal);
  } else if (handler->vt == VT_BSTR && handler->bstrVal) {
    timer.code.assign(handler->bstrVal, SysStringLen(handler->bstrVal));
  } else {
    return 0;
  }
  const LONG id = nextTimerId++;
  if (!SetTimer(browser_.ViewWindow(), static_cast<UINT_PTR>(id), milliseconds, nullptr)) return 0;
  timers_[id] = std::move(timer);
  return id;
}

void Page::StopTimer(LONG id) {
  // Only ids this page still holds are killed, so clearing an unknown or already finished timer
  // does nothing.
  if (timers_.erase(id) > 0) KillTimer(browser_.ViewWindow(), static_cast<UINT_PTR>(id));
}

void Page::SetOnload(const VARIANT* handler) {
  onload_.Reset();
  if (handler && handler->vt == VT_DISPATCH && handler->pdispVal) onload_ = Share(handler->pdispVal);
}

HRESULT Page::GetOnload(VARIANT* result) { return ReturnObject(result, onload_.Get()); }

// Returns true only when a sink answered VT_BOOL false; an untouched result means not cancelled.
// The previous event is put back afterwards, so an event fired from inside a handler leaves the
// outer window.event intact.
bool Page::FireDocumentEvent(DISPID id, ElementObject* source) {
  ComPtr<DocumentObject> document = Share(document_.Get());
  ComPtr<EventObject> previous = std::move(currentEvent_);
  currentEvent_ = MakeCom<EventObject>(source);
  UniqueVariant result;
  document->Events().Fire(id, nullptr, result.Get());
  currentEvent_ = std::move(previous);
  return result->vt == VT_BOOL && result->boolVal == VARIANT_FALSE;
}

HRESULT Page::ShowContextMenu(ElementObject* element, POINT client) {
  POINT screen = client;
  if (browser_.ViewWindow()) ClientToScreen(browser_.ViewWindow(), &screen);
  return browser_.ShowContextMenu(screen, static_cast<IHTMLElement*>(element));
}

void Page::OnTimer(UINT_PTR id) {
  const auto found = timers_.find(static_cast<LONG>(id));
  if (found == timers_.end()) return;
  // The handler may clear its own timer or start others: work on a copy.
  ComPtr<IDispatch> function = Share(found->second.function.Get());
  const std::wstring code = found->second.code;
  // A Windows timer keeps repeating until killed, so a one-shot is removed before its handler
  // runs. If the handler pumps messages, it cannot fire a second time.
  if (!found->second.repeat) StopTimer(static_cast<LONG>(id));
  if (function) {
    engine_.Call(function.Get());
  } else {
    engine_.Run(code, 0);
  }
}

void Page::OnMouseMove(POINT point) {
  ++movesSincePress_;
  ElementObject* element = document_->ElementAt(point);
  // Moves within one element fire nothing. Leaving for an empty spot stores nullptr, so coming
  // back to the same element fires mouseover again.
  if (element == hovered_) return;
  hovered_ = element;
  if (element) FireDocumentEvent(kDispidDocumentMouseOver, element);
}

void Page::OnLeftButtonDown(POINT point) {
  movesSincePress_ = 0;
  // Remembered even when no selection can start there, because the release needs it to decide on a
  // click.
  pressed_ = document_->ElementAt(point);
  if (!pressed_ || !pressed_->Selectable()) return;
  const bool cancelled = FireDocumentEvent(kDispidDocumentSelectStart, pressed_);
  LogLine(L"selectstart " + pressed_->Describe() + L" cancelled=" + (cancelled ? L"1" : L"0"));
}

void Page::OnLeftButtonUp(POINT point) {
  ElementObject* element = document_->ElementAt(point);
  LogLine(L"mouseup " + std::to_wstring(point.x) + L"," + std::to_wstring(point.y) + L" " +
          DescribeElement(element) + L" moves=" + std::to_wstring(movesSincePress_));
  // Cleared before any onclick code runs. A click needs press and release on the same element:
  // pressing on A and releasing on B logs the mouseup but no click.
  ElementObject* pressed = std::exchange(pressed_, nullptr);
  if (!element || element != pressed) return;
  LogLine(L"click " + element->Describe());
  if (element->Data().hasOnclick) engine_.Run(element->Data().onclick, 0);
}

void Page::OnRightButtonDown(POINT point) { ShowContextMenu(document_->ElementAt(point), point); }

void Page::Paint(HDC dc, const RECT& client) const {
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT area = client;
  // Leaves an 8-pixel margin: a 200 by 100 client area gives text from 8,8 to 192,92.
  InflateRect(&area, -8, -8);
  std::wstring text = title_;
  if (!content_.text.empty()) text += L"\n\n" + content_.text;
  // DT_NOPREFIX draws an ampersand as it is instead of underlining the next character.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
            DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

}  // namespace browser_double
