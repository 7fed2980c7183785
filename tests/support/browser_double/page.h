#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "com_object.h"
#include "document.h"
#include "page_content.h"
#include "script_engine.h"
#include "script_objects.h"

namespace browser_double {

class Browser;

// One loaded page: its document and elements, the objects its script sees, its script engine
// and timers, and what the view's window messages do to it. The browser owns it and drops it
// at the next navigation or at Close; the COM objects handed out before then stay valid but
// detached.
class Page {
 public:
  Page(Browser& browser, std::wstring url, std::wstring path, PageContent content);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Fires the title change (the <title>, or the URL for a page without one), runs the <script>
  // blocks in document order, then the onload handler (window.onload if script set one, else
  // BODY's onload attribute).
  void Load();

  const std::wstring& Url() const { return url_; }
  const std::wstring& Title() const { return title_; }
  // Fires the title change and repaints.
  void SetTitle(std::wstring title);
  SIZE ViewSize() const;
  DocumentObject* Document() const { return document_.Get(); }
  WindowObject* Window() const { return window_.Get(); }
  LocationObject* Location() const { return location_.Get(); }
  ConsoleObject* Console() const { return console_.Get(); }
  TestHookObject* TestHook() const { return testHook_.Get(); }
  EventObject* CurrentEvent() const { return currentEvent_.Get(); }
  DWORD HostFlags() const;

  // window.external into a script result: VT_DISPATCH, or VT_NULL when the host has none.
  HRESULT GetExternal(VARIANT* result);
  void Navigate(const std::wstring& target);
  // setTimeout/setInterval: `handler` is a function object or code text; returns the timer id.
  LONG StartTimer(const VARIANT* handler, UINT milliseconds, bool repeat);
  void StopTimer(LONG id);
  void SetOnload(const VARIANT* handler);
  HRESULT GetOnload(VARIANT* result);

  // Fires an HTMLDocumentEvents event with `source` as window.event.srcElement; true when the
  // host cancelled it (a sink answered VT_BOOL VARIANT_FALSE).
  bool FireDocumentEvent(DISPID id, ElementObject* source);
  HRESULT ShowContextMenu(ElementObject* element, POINT client);

  // Messages of the view window.
  void OnTimer(UINT_PTR id);
  void OnMouseMove(POINT point);
  void OnLeftButtonDown(POINT point);
  void OnLeftButtonUp(POINT point);
  void OnRightButtonDown(POINT point);
  void Paint(HDC dc, const RECT& client) const;

 private:
  struct Timer {
    ComPtr<IDispatch> function;
    std::wstring code;
    bool repeat = false;
  };
  std::wstring ReadScriptSource(const std::wstring& source) const;

  Browser& browser_;
  std::wstring url_;
  std::wstring path_;
  PageContent content_;
  std::wstring title_;
  ComPtr<DocumentObject> document_;
  ComPtr<WindowObject> window_;
  ComPtr<LocationObject> location_;
  ComPtr<ConsoleObject> console_;
  ComPtr<TestHookObject> testHook_;
  ComPtr<EventObject> currentEvent_;
  ComPtr<IDispatch> onload_;
  ScriptEngine engine_;
  std::map<LONG, Timer> timers_;
  ElementObject* hovered_ = nullptr;  // elements belong to document_
  ElementObject* pressed_ = nullptr;
  unsigned movesSincePress_ = 0;
};

// Reads a UTF-8 file (a byte order mark is skipped); false when it cannot be read.
bool ReadUtf8File(const std::wstring& path, std::wstring* text);

}  // namespace browser_double
