// The browser double hosted by a recording container, the way the product hosts the real
// control: created through the registry as CLSID_WebBrowser, activated in place, navigated to
// pages in a temp folder, its events and its calls into the host recorded.
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser_double/guids.h"
#include "common/com.h"
#include "recording_host.h"
#include "test_temp_folder.h"

namespace {

using namespace browser_double;

// The literal has its top bit set and is therefore unsigned; the cast turns it into the signed
// HRESULT that is compared with the status number recorded from NavigateError.
constexpr HRESULT kResourceNotFound = static_cast<HRESULT>(0x800C0005);

// Converts in two calls, the first only to learn the size. Because the length is given as -1, that
// size includes the terminator: "ab" reports 3, the string gets 2 characters, and the second call
// writes the final zero onto the string's own terminator. A failed first call gives an empty
// string.
std::string Utf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  // The size test must come first, because the unsigned subtraction would wrap for a text shorter
  // than the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every `expected` line occurs in `lines`, in this order (other lines may come between).
::testing::AssertionResult HasLinesInOrder(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& expected) {
  // One pass with a single index: each log line can satisfy at most one expected line, so an
  // expected line given twice needs two matching lines in the log. When the pass ends early,
  // expected[next] is the first line that was not found, which is what the failure message names.
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return ::testing::AssertionFailure() << "missing, in order: \"" << expected[next] << "\"; log:" << all;
}

// Absolute boxes for the hit-testing and mouse cases. The link's span counts from the link.
constexpr char kElementsPage[] = R"html(<html><head><title>Elements</title></head>
<body class="page">
<div id="panel" class="panel" style="position:absolute; left:10px; top:10px; width:200px; height:100px">Panel text
  <span id="marker" class="label cplusplusnoscroll" style="left:20px;top:20px;width:50px;height:20px">Inner</span>
</div>
<img id="plain" style="left:300px;top:10px;width:40px;height:40px">
<IMG ID="clickable" ONCLICK="console.log('image clicked')" style="LEFT:350px;TOP:10px;WIDTH:40px;HEIGHT:40px">
<input id="name" style="left:10px;top:200px;width:100px;height:20px">
<input id="go" type="button" value="Go" style="left:120px;top:200px;width:60px;height:20px">
<textarea id="notes" style="left:10px;top:240px;width:200px;height:60px">Notes</textarea>
<a id="link" href="x.html" style="left:10px;top:320px;width:100px;height:20px"><span id="linktext" style="left:0px;top:0px;width:50px;height:20px">Link</span></a>
</body></html>
)html";

// Hosts one control per test. SetUp builds the chain of window, site, control and event sinks; a
// test then navigates and pumps messages, and reads the outcome from three records: the sinks, the
// calls into external_ and the log file. TearDown takes the chain apart in the opposite direction.
// Nothing loads unless messages are pumped.
class BrowserDoubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(OleInitialize(nullptr));
    // An ASSERT inside a helper returns only from that helper. The wrapper is what stops SetUp
    // when the helper has failed.
    ASSERT_NO_FATAL_FAILURE(ExpectDoubleRegistered());
    logPath_ = folder_ / L"double.log";
    // Set before the control is created, so that the log covers its whole life, including the
    // settings made further down in SetUp.
    SetEnvironmentVariableW(L"BROWSER_DOUBLE_LOG", logPath_.c_str());
    ASSERT_NO_FATAL_FAILURE(CreateHostWindow());
    site_ = std::make_unique<RecordingSite>(host_, &external_);

    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kClsidWebBrowser, nullptr,
                                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                              IID_IOleObject, object_.PutVoid()));
    // The site has to be known before activation, since in-place activation is negotiated with it.
    ASSERT_HRESULT_SUCCEEDED(object_->SetClientSite(site_.get()));
    RECT client;
    GetClientRect(host_, &client);
    ASSERT_HRESULT_SUCCEEDED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.get(), 0,
                                             host_, &client));
    ASSERT_HRESULT_SUCCEEDED(object_.As(kIidWebBrowser2, &browser_));
    ASSERT_HRESULT_SUCCEEDED(browser_->put_RegisterAsDropTarget(VARIANT_FALSE));
    ASSERT_HRESULT_SUCCEEDED(browser_->put_StatusBar(VARIANT_FALSE));
    ComPtr<IConnectionPointContainer> container;
    ASSERT_HRESULT_SUCCEEDED(object_.As(IID_IConnectionPointContainer, &container));
    ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(kDiidWebBrowserEvents2,
                                                            browserEvents_.Put()));
    ASSERT_HRESULT_SUCCEEDED(browserEvents_->Advise(&events_, &browserCookie_));

    // Like the product: every document complete renews the hook on the current document, whose
    // handlers set the arrow cursor over text and cancel selections outside text inputs.
    events_.answer = [this](DISPID id, DISPPARAMS*, VARIANT*) {
      if (id == kDispidDocumentComplete) HookDocument();
    };
    documentEvents_.answer = [this](DISPID id, DISPPARAMS*, VARIANT* result) {
      // Has to be asked while the event is being delivered; afterwards window.event is gone and
      // the source would be empty.
      ComPtr<IHTMLElement> source = EventSource();
      BSTR tag = nullptr;
      if (source) source->get_tagName(&tag);
      eventSources_.push_back(TakeBstr(tag));
      if (id == kDispidDocumentMouseOver && source) {
        ComPtr<IHTMLTextContainer> text;
        ComPtr<IHTMLStyle> style;
        // Only elements that offer the text container interface get the arrow. A DIV does, while
        // an IMG does not and keeps its cursor unset.
        if (SUCCEEDED(source.As(kIidHtmlTextContainer, &text)) &&
            SUCCEEDED(source->get_style(style.Put()))) {
          BSTR arrow = SysAllocString(L"default");
          style->put_cursor(arrow);
          SysFreeString(arrow);
        }
      }
      if (id == kDispidDocumentSelectStart) {
        ComPtr<IHTMLInputTextElement> input;
        // An event without a source counts as outside a text input and is cancelled too. A
        // TEXTAREA does not offer IHTMLInputTextElement, so selecting in it is cancelled, while a
        // plain INPUT is left alone. Without a result slot there is nowhere to put the answer.
        if ((!source || FAILED(source.As(kIidHtmlInputTextElement, &input))) && result) {
          result->vt = VT_BOOL;
          result->boolVal = VARIANT_FALSE;
        }
      }
    };
  }

  // The order matters: the sinks are disconnected while the control still exists, the control is
  // closed and loses its site before site_ and the window go away, and COM is shut down once the
  // interface pointers held here are released. The null tests are needed because googletest runs
  // TearDown even after SetUp failed halfway. The results are ignored, as some tests have already
  // closed the control.
  void TearDown() override {
    UnhookDocument();
    if (browserEvents_) browserEvents_->Unadvise(browserCookie_);
    browserEvents_.Reset();
    browser_.Reset();
    if (object_) {
      object_->DoVerb(OLEIVERB_HIDE, nullptr, site_.get(), 0, host_, nullptr);
      object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
      object_.Reset();
    }
    if (host_) DestroyWindow(host_);
    SetEnvironmentVariableW(L"BROWSER_DOUBLE_LOG", nullptr);
    OleUninitialize();
  }

  // Keeps the tests from running against another implementation of the same class id: the
  // registered server path must contain the double's file name. It returns void because the ASSERT
  // macros need that.
  static void ExpectDoubleRegistered() {
    wchar_t server[MAX_PATH] = {};
    DWORD size = sizeof server;
    ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT,
                           L"CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32",
                           nullptr, RRF_RT_REG_SZ, nullptr, server, &size),
              ERROR_SUCCESS);
    ASSERT_NE(StrStrIW(server, L"browser_double.dll"), nullptr)
        << "scripts/wine-session.sh registers the double; found " << Utf8(server);
  }

  void CreateHostWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrowserDoubleTestHost";
    // The result is not checked on purpose: from the second test in the same process on, the class
    // already exists and registration fails, yet the window can still be created from it.
    RegisterClassW(&windowClass);
    host_ = CreateWindowExW(0, windowClass.lpszClassName, L"host",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 660, 520,
                            nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(host_, nullptr);
  }

  void HookDocument() {
    // At most one document is hooked at a time, so the old connection goes first. If any step
    // below fails, the fixture is left without a hook.
    UnhookDocument();
    ComPtr<IDispatch> document;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(browser_->get_Document(document.Put())) ||
        FAILED(document.As(IID_IConnectionPointContainer, &container)) ||
        FAILED(container->FindConnectionPoint(kDiidHtmlDocumentEvents, documentEventsPoint_.Put()))) {
      return;
    }
    if (FAILED(documentEventsPoint_->Advise(&documentEvents_, &documentCookie_))) {
      // Without this, UnhookDocument would later call Unadvise with a cookie that belongs to no
      // connection.
      documentEventsPoint_.Reset();
    }
  }

  void UnhookDocument() {
    if (documentEventsPoint_) documentEventsPoint_->Unadvise(documentCookie_);
    documentEventsPoint_.Reset();
  }

  ComPtr<IHTMLDocument2> Document() {
    ComPtr<IDispatch> dispatch;
    ComPtr<IHTMLDocument2> document;
    if (SUCCEEDED(browser_->get_Document(dispatch.Put()))) dispatch.As(kIidHtmlDocument2, &document);
    return document;
  }

  // window.event.srcElement, as the product finds the element an event fired on.
  ComPtr<IHTMLElement> EventSource() {
    // Each step is tested for both success and a non-null pointer, because the call for the event
    // can succeed and still hand back nothing when no event is under way. The caller then gets an
    // empty pointer.
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IHTMLWindow2> window;
    ComPtr<IHTMLEventObj> event;
    ComPtr<IHTMLElement> element;
    if (document && SUCCEEDED(document->get_parentWindow(window.Put())) && window &&
        SUCCEEDED(window->get_event(event.Put())) && event) {
      event->get_srcElement(element.Put());
    }
    return element;
  }

  ComPtr<IHTMLElement> ElementAt(LONG x, LONG y) {
    ComPtr<IHTMLElement> element;
    ComPtr<IHTMLDocument2> document = Document();
    if (document) {
      // A point outside the view must also succeed; the only sign of a miss is the empty element.
      // Coordinates are relative to the view's client area.
      EXPECT_HRESULT_SUCCEEDED(document->elementFromPoint(x, y, element.Put()));
    }
    return element;
  }

  static std::wstring InlineCursor(const ComPtr<IHTMLElement>& element) {
    ComPtr<IHTMLStyle> style;
    BSTR cursor = nullptr;
    if (element && SUCCEEDED(element->get_style(style.Put()))) style->get_cursor(&cursor);
    return TakeBstr(cursor);
  }

  std::wstring WritePage(const std::wstring& name, const std::string& html) {
    const std::wstring path = folder_ / name;
    WriteTestFile(path, html);
    return path;
  }

  void Navigate(const std::wstring& target) {
    UniqueVariant url;
    url->vt = VT_BSTR;
    url->bstrVal = SysAllocString(target.c_str());
    // Success means only that the request was accepted. The page loads later, while WaitForEvents
    // or PumpMessagesUntil dispatches messages.
    ASSERT_HRESULT_SUCCEEDED(browser_->Navigate2(url.Get(), nullptr, nullptr, nullptr, nullptr));
  }

  bool WaitForEvents(DISPID id, size_t count) {
    // The count is a total since the start of the test, not since this call. A test that waits for
    // its second page therefore passes 2, and an event that has already arrived satisfies the wait
    // at once.
    return PumpMessagesUntil([&] { return events_.Count(id) >= count; });
  }

  // The n-th window of the chain below the host (1 is the host's child).
  HWND Level(int n) const {
    // Level 0 is the host itself. Past the end of the chain the result is null, which the tests
    // use to show that a window does not exist.
    HWND window = host_;
    for (int i = 0; i < n && window; ++i) window = GetWindow(window, GW_CHILD);
    return window;
  }

  std::wstring LocationUrl() {
    BSTR url = nullptr;
    browser_->get_LocationURL(&url);
    return TakeBstr(url);
  }

  // The browser events so far, as "113 <title>" and "259 <URL>".
  std::vector<std::wstring> PageEvents() const {
    std::vector<std::wstring> seen;
    for (const RecordingSink::Event& event : events_.events) {
      // Arguments are recorded in rgvarg order, last one first, so for DocumentComplete entry 0 is
      // the URL and entry 1 the browser.
      if (event.id == kDispidTitleChange) seen.push_back(L"113 " + event.arguments.at(0).text);
      if (event.id == kDispidDocumentComplete) seen.push_back(L"259 " + event.arguments.at(0).text);
    }
    return seen;
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    // Before the first write there is no file, which counts as an empty log. The file is read
    // afresh on each call, so the function can serve as a wait condition. A final line without a
    // newline is still returned, and a newline at the end adds no empty line.
    if (!TestPathExists(logPath_)) return lines;
    const std::string text = ReadTestFile(logPath_);
    size_t begin = 0;
    while (begin < text.size()) {
      size_t end = text.find('\n', begin);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
    return lines;
  }

  std::vector<std::string> LogLinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
      if (StartsWith(line, prefix)) found.push_back(line);
    }
    return found;
  }

  TestTempFolder folder_;
  std::wstring logPath_;
  HWND host_ = nullptr;
  RecordingExternal external_;
  RecordingSink events_;
  RecordingSink documentEvents_;
  std::vector<std::wstring> eventSources_;  // srcElement tag of each document event
  // Declared after external_, whose address it is given, so that it is destroyed first.
  std::unique_ptr<RecordingSite> site_;
  ComPtr<IOleObject> object_;
  ComPtr<IWebBrowser2> browser_;
  ComPtr<IConnectionPoint> browserEvents_;
  DWORD browserCookie_ = 0;
  ComPtr<IConnectionPoint> documentEventsPoint_;
  // Has a meaning only while documentEventsPoint_ is set.
  DWORD documentCookie_ = 0;
};

TEST_F(BrowserDoubleTest, PageScriptRunsAgainstTheHostsExternalBetweenTitleAndDocumentComplete) {
  const std::wstring page = WritePage(L"first.html",
                                      "<html><head><title>First  page</title>\n"
                                      "<script>\n"
                                      "window.external.something(1, \"x\");\n"
                                      "var answer = external.answer(\"q\");\n"
                                      "var bare = external.bare();\n"
                                      "console.log(\"answer\", answer, \"\xC3\xBC\");\n"
                                      "document.title = \"t2\";\n"
                                      "</script></head><body><p>Hello</p></body></html>\n");
  Navigate(page);
  // Asynchronous like the real control: nothing has happened inside Navigate2.
  EXPECT_TRUE(events_.events.empty());
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 1));

  const std::wstring url = LocationUrl();
  EXPECT_EQ(url.compare(0, 8, L"file:///"), 0) << Utf8(url);
  wchar_t path[MAX_PATH];
  DWORD length = MAX_PATH;
  // The comparison goes back from the URL to a path and ignores case, so neither escaping nor the
  // case of the drive and folder names can fail the test.
  ASSERT_HRESULT_SUCCEEDED(PathCreateFromUrlW(url.c_str(), path, &length, 0));
  EXPECT_EQ(_wcsicmp(path, page.c_str()), 0) << Utf8(path);
  // The title's white space collapses as in a browser.
  EXPECT_EQ(PageEvents(), (std::vector<std::wstring>{L"113 First page", L"113 t2", L"259 " + url}));

  const RecordingSink::Event* complete = events_.Last(kDispidDocumentComplete);
  ASSERT_EQ(complete->arguments.size(), 2u);
  EXPECT_EQ(complete->arguments[1].vt, VT_DISPATCH);  // pDisp: the browser itself
  // Compares COM identity and not raw pointers, since two interfaces of one object may have
  // different addresses.
  EXPECT_EQ(complete->arguments[1].identity, IdentityOf(browser_.Get()));
  EXPECT_EQ(complete->arguments[0].vt, VT_BYREF | VT_VARIANT);
  EXPECT_EQ(complete->arguments[0].heldVt, VT_BSTR);

  // Wine's JScript asks the name before every call. A call whose value is unused gets no
  // result slot; a used value gets one, and DISPATCH_PROPERTYGET too when there are arguments.
  ASSERT_EQ(external_.calls.size(), 6u);
  // The calls come in pairs, the name lookup at the even index and the invocation after it. The
  // three script calls thus sit at 1, 3 and 5.
  for (size_t i = 0; i < 6; i += 2) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(external_.calls[i].lookup);
    EXPECT_FALSE(external_.calls[i + 1].lookup);
    EXPECT_EQ(external_.calls[i].name, external_.calls[i + 1].name);
    EXPECT_EQ(external_.calls[i].id, external_.calls[i + 1].id);
  }
  const RecordedCall& something = external_.calls[1];
  EXPECT_EQ(something.name, L"something");
  EXPECT_EQ(something.flags, DISPATCH_METHOD);
  EXPECT_FALSE(something.resultSlot);
  EXPECT_EQ(something.namedArguments, 0u);
  ASSERT_EQ(something.arguments.size(), 2u);  // rgvarg: last argument first
  EXPECT_EQ(something.arguments[0].vt, VT_BSTR);
  EXPECT_EQ(something.arguments[0].text, L"x");
  EXPECT_EQ(something.arguments[1].vt, VT_I4);
  EXPECT_EQ(something.arguments[1].number, 1);
  const RecordedCall& answer = external_.calls[3];
  EXPECT_EQ(answer.name, L"answer");
  EXPECT_EQ(answer.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_TRUE(answer.resultSlot);
  const RecordedCall& bare = external_.calls[5];
  EXPECT_EQ(bare.name, L"bare");
  EXPECT_EQ(bare.flags, DISPATCH_METHOD);
  EXPECT_TRUE(bare.resultSlot);

  // The settings from SetUp come before anything of the page. The 42 in the last line shows that
  // the value returned by the host's external reached the script variable, and the two bytes after
  // it that non-ASCII text passes through the script unchanged as UTF-8.
  EXPECT_TRUE(HasLinesInOrder(LogLines(), {"registerasdroptarget=0", "statusbar=0",
                                           "hostinfo flags=0x5001F", "droptarget hr=0x80004001",
                                           "console: answer 42 \xC3\xBC"}));
  BSTR title = nullptr;
  ASSERT_HRESULT_SUCCEEDED(Document()->get_title(&title));
  EXPECT_EQ(TakeBstr(title), L"t2");
}

TEST_F(BrowserDoubleTest, TimersAndLocationLeadToTheNextPageWhichCallsTheHostAgain) {
  // The interval stops itself at the third tick, and the page leaves only 100 ms later. That pause
  // gives a fourth tick time to appear if clearInterval had no effect, and the check for exactly
  // three tick lines would then fail.
  WritePage(L"first.html", R"html(<title>Ticking</title><script>
window.onload = function () { console.log("window onload " + document.title); };
var ticks = 0;
setTimeout("console.log('string timer')", 1);
var interval = setInterval(function () {
  ticks++;
  console.log("tick " + ticks);
  if (ticks == 3) {
    clearInterval(interval);
    setTimeout(function () { console.log("leaving"); location.href = "sub/second.html"; }, 100);
  }
}, 1);
</script>)html");
  // The folder must exist before the pages are written into it. Both the relative link to the
  // second page and its lib.js have to be resolved against the folder of the page that names them.
  ASSERT_TRUE(CreateDirectoryW((folder_ / L"sub").c_str(), nullptr));
  WritePage(L"sub\\second.html",
            "<title>Second</title><body onload=\"console.log('body onload')\">\n"
            "<script src=\"lib.js\"></script>\n"
            "<script>external.arrived(fromLib, location.href);</script></body>");
  WritePage(L"sub\\lib.js", "var fromLib = \"lib\";\n");
  Navigate(folder_ / L"first.html");
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 2));

  EXPECT_EQ(LogLinesStartingWith("console: tick"),
            (std::vector<std::string>{"console: tick 1", "console: tick 2", "console: tick 3"}));
  EXPECT_TRUE(HasLinesInOrder(LogLines(), {"console: window onload Ticking", "console: tick 1",
                                           "console: tick 3", "console: leaving",
                                           "console: body onload"}));
  EXPECT_EQ(LogLinesStartingWith("console: string timer").size(), 1u);

  const std::wstring second = LocationUrl();
  EXPECT_TRUE(EndsWith(second, L"/sub/second.html")) << Utf8(second);
  const std::vector<std::wstring> pages = PageEvents();
  // Two events for each page: the title change, then the document complete.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], L"113 Ticking");
  EXPECT_EQ(pages[2], L"113 Second");
  EXPECT_EQ(pages[3], L"259 " + second);

  const std::vector<RecordedCall> arrived = external_.CallsOf(L"arrived");
  ASSERT_EQ(arrived.size(), 1u);
  ASSERT_EQ(arrived[0].arguments.size(), 2u);
  // The script passed fromLib first, so it is the later entry in the reversed argument list.
  EXPECT_EQ(arrived[0].arguments[1].text, L"lib");
  EXPECT_EQ(arrived[0].arguments[0].text, second);
  EXPECT_EQ(site_->hostInfoCalls, 2u);
}

TEST_F(BrowserDoubleTest, NavigationFromANestedMessageLoopWaitsUntilTheScriptReturns) {
  // A host command that shows a message box runs a message loop inside the script's call.
  WritePage(L"next.html", "<title>Next</title>");
  Navigate(WritePage(L"nested.html", "<title>Nested</title><script>\n"
                                     "location.href = \"next.html\";\n"
                                     "external.modal();\n"
                                     "console.log(\"after modal \" + document.title);\n"
                                     "</script>"));
  // The script asks for the next page and then calls the host, whose loop dispatches whatever is
  // queued, the navigation included. If the control acted on it there, the document would be
  // replaced under the running script. The line logged after the call must therefore still show
  // the title Nested, and both events of the first page must precede those of the second.
  bool modalRan = false;
  external_.onInvoke = [&](const RecordedCall& call) {
    if (call.name != L"modal") return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    modalRan = true;
  };
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 2));
  // Without this check the test would also pass if the nested loop had never run.
  EXPECT_TRUE(modalRan);
  const std::vector<std::wstring> pages = PageEvents();
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], L"113 Nested");
  EXPECT_EQ(pages[2], L"113 Next");
  EXPECT_TRUE(EndsWith(pages[1], L"/nested.html"));
  EXPECT_TRUE(EndsWith(pages[3], L"/next.html"));
  EXPECT_EQ(LogLinesStartingWith("console: after modal"),
            (std::vector<std::string>{"console: after modal Nested"}));
  EXPECT_TRUE(LogLinesStartingWith("script error").empty());
}

TEST_F(BrowserDoubleTest, CloseFromInsideTheScriptLetsThePageFinishQuietly) {
  // The control is closed while its own script is on the call stack. The rest of that script and
  // the next script block must still run, although the windows and the document are gone.
  external_.onInvoke = [&](const RecordedCall& call) {
    if (call.name == L"close") object_->Close(OLECLOSE_NOSAVE);
  };
  Navigate(WritePage(L"closing.html", "<title>Closing</title>"
                                      "<script>external.close(); console.log(\"after close\");</script>"
                                      "<script>console.log(\"next block\");</script>"));
  // Waits for a log line because no DocumentComplete will arrive to wait for.
  ASSERT_TRUE(PumpMessagesUntil([&] { return !LogLinesStartingWith("console: next block").empty(); }));
  EXPECT_EQ(Level(1), nullptr);
  EXPECT_FALSE(Document());
  EXPECT_TRUE(HasLinesInOrder(LogLines(), {"console: after close", "console: next block"}));
  EXPECT_EQ(events_.Count(kDispidDocumentComplete), 0u) << "a closed control completes nothing";
}

TEST_F(BrowserDoubleTest, ViewPaintsTheTitleAndTheVisibleText) {
  Navigate(WritePage(L"paint.html", "<title>Painted title</title><body>"
                                    "<script>var notPainted = 1;</script><p>Visible words</p></body>"));
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 1));
  HWND view = Level(3);
  // Forces any pending paint now, so that the copy below does not catch a view that is still
  // blank.
  UpdateWindow(view);
  RECT client;
  GetClientRect(view, &client);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(view);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  ASSERT_TRUE(BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY));
  auto darkPixels = [&](int top, int bottom) {
    unsigned dark = 0;
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < client.right; ++x) {
        // At 32 bits a row has no padding, so a row is exactly client.right values long. The low
        // byte is blue and the next one green; a pixel counts as dark when both are below half.
        const DWORD pixel = pixels[y * client.right + x];
        if ((pixel & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80) ++dark;
      }
    }
    return dark;
  };
  // Text from the top-left corner: the title's line, a blank line, the text's line; below, white.
  const unsigned title = darkPixels(0, 24), text = darkPixels(24, 64), below = darkPixels(100, 200);
  // The bitmap must leave the memory context before it can be deleted. The pixels are counted
  // before this point because deleting the bitmap frees them.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(view, screen);
  EXPECT_GT(title, 0u);
  EXPECT_GT(text, 0u);
  EXPECT_EQ(below, 0u);
}

TEST_F(BrowserDoubleTest, ScriptErrorsAreLoggedWithTheirLineAndThePageGoesOn) {
  Navigate(WritePage(L"errors.html",
                     "<html><head><title>Errors</title>\n"
                     "<script>\n"
                     "var before = 1;\n"
                     "missingFunction();\n"
                     "</script>\n"
                     "<script>var = ;</script>\n"
                     "<script>console.log(\"still running\");\n"
                     "setTimeout(function () { missingInTimer(); }, 1);\n"
                     "setTimeout(function () { console.log(\"timer after\"); }, 30);</script>\n"
                     "</head></html>\n"));
  // This timer is set for 30 ms and the failing one for 1 ms, so the third error is expected in
  // the log by the time the wait ends.
  ASSERT_TRUE(PumpMessagesUntil([&] { return !LogLinesStartingWith("console: timer after").empty(); }));
  const std::vector<std::string> errors = LogLinesStartingWith("script error: ");
  ASSERT_EQ(errors.size(), 3u);
  // The messages are Wine's own; only the line numbers are the double's doing.
  EXPECT_TRUE(StartsWith(errors[0], "script error: line 4: ")) << errors[0];
  EXPECT_TRUE(StartsWith(errors[1], "script error: line 6: ")) << errors[1];
  EXPECT_TRUE(StartsWith(errors[2], "script error: line 8: ")) << "in a timer: " << errors[2];
  // The prefix with a one-digit line number is 22 characters long, so anything above that is
  // message text.
  for (const std::string& error : errors) EXPECT_GT(error.size(), 22u) << "a message follows";
  EXPECT_EQ(LogLinesStartingWith("console: still running").size(), 1u);
}

TEST_F(BrowserDoubleTest, WhatIsNotALocalPageFiresNavigateErrorAndTheNextPageStillLoads) {
  WriteTestFile(folder_ / L"notes.txt", "<title>Not a page</title>");
  // A file: URL whose path would not fit MAX_PATH is refused, not cut.
  const std::wstring longUrl = L"file:///C:/" + std::wstring(300, L'a') + L".html";
  const struct {
    std::wstring target;  // a name in the temp folder, or a URL
    bool inFolder;
    bool hostCancels;
  } kCases[] = {
      {/*target=*/L"missing.html", /*inFolder=*/true, /*hostCancels=*/false},
      {/*target=*/L"notes.txt", /*inFolder=*/true, /*hostCancels=*/false},
      {/*target=*/L"http://127.0.0.1:9/start.html", /*inFolder=*/false, /*hostCancels=*/true},
      {/*target=*/longUrl, /*inFolder=*/false, /*hostCancels=*/false},
  };
  bool cancel = false;
  // Replaces the fixture's handler, so documents are not hooked in this test. Cancel is the last
  // parameter and therefore entry 0; it is passed by reference, and writing through the pointer is
  // how the host's answer gets back to the control.
  events_.answer = [&](DISPID id, DISPPARAMS* params, VARIANT*) {
    if (id == kDispidNavigateError && cancel) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
  };
  size_t errors = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(Utf8(c.target.substr(0, 40)));
    const std::wstring target = c.inFolder ? folder_ / c.target : c.target;
    cancel = c.hostCancels;
    Navigate(target);
    // The wait uses a running total, so each case must add exactly one error to it.
    ASSERT_TRUE(WaitForEvents(kDispidNavigateError, ++errors));
    const RecordingSink::Event* error = events_.Last(kDispidNavigateError);
    ASSERT_EQ(error->arguments.size(), 5u);  // rgvarg: Cancel, StatusCode, Frame, URL, pDisp
    EXPECT_EQ(error->arguments[4].identity, IdentityOf(browser_.Get()));
    EXPECT_EQ(error->arguments[3].vt, VT_BYREF | VT_VARIANT);
    EXPECT_TRUE(EndsWith(error->arguments[3].text, c.target)) << Utf8(error->arguments[3].text);
    EXPECT_EQ(error->arguments[2].vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(error->arguments[1].heldVt, VT_I4);
    EXPECT_EQ(error->arguments[1].number, kResourceNotFound);
    EXPECT_EQ(error->arguments[0].vt, VT_BYREF | VT_BOOL);
    // A failed navigation must not report a completed document, whether or not the host cancelled.
    EXPECT_EQ(events_.Count(kDispidDocumentComplete), 0u);
    EXPECT_EQ(LogLinesStartingWith("navigateerror ").back(),
              "navigateerror " + Utf8(error->arguments[3].text) +
                  (c.hostCancels ? " cancel=1" : " cancel=0"));
  }

  // A file: URL, through IWebBrowser::Navigate, which takes the plain BSTR.
  wchar_t url[2084];
  DWORD length = ARRAYSIZE(url);
  // The space in the name is escaped in the URL, so the page loads only if the control undoes the
  // escaping to find the file. LocationURL must then give back the escaped form unchanged.
  ASSERT_HRESULT_SUCCEEDED(UrlCreateFromPathW(WritePage(L"good page.html", "<title>Good</title>").c_str(),
                                              url, &length, 0));
  BSTR good = SysAllocString(url);
  EXPECT_HRESULT_SUCCEEDED(browser_->Navigate(good, nullptr, nullptr, nullptr, nullptr));
  SysFreeString(good);
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 1));
  EXPECT_EQ(events_.Count(kDispidNavigateError), errors);
  EXPECT_EQ(LocationUrl(), url);
}

TEST_F(BrowserDoubleTest, ThreeLevelWindowChainCoversTheClientAreaUntilClose) {
  // The innermost window comes with the first page, some time after activation.
  ASSERT_NE(Level(2), nullptr);
  EXPECT_EQ(Level(3), nullptr);
  EXPECT_EQ(site_->inPlaceActivations, 1u);

  Navigate(WritePage(L"page.html", "<title>Chain</title><p>text</p>"));
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 1));
  ASSERT_NE(Level(3), nullptr);
  EXPECT_EQ(Level(4), nullptr);
  RECT hostClient;
  GetClientRect(host_, &hostClient);
  // Level starts from the topmost child each time, so a window with no next sibling is the only
  // one on its level.
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    RECT client;
    GetClientRect(Level(level), &client);
    EXPECT_EQ(client.right, hostClient.right);
    EXPECT_EQ(client.bottom, hostClient.bottom);
    EXPECT_EQ(GetWindow(Level(level), GW_HWNDNEXT), nullptr) << "one window per level";
  }

  ASSERT_HRESULT_SUCCEEDED(object_->Close(OLECLOSE_NOSAVE));
  EXPECT_EQ(Level(1), nullptr);
  EXPECT_EQ(site_->inPlaceDeactivations, 1u);
  EXPECT_FALSE(Document());
}

TEST_F(BrowserDoubleTest, ElementFromPointAnswersTheInnermostAbsoluteBox) {
  Navigate(WritePage(L"elements.html", kElementsPage));
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 1));
  // The points follow from the page's boxes. The span at 20,20 lies inside the panel at 10,10 and
  // so covers 30 to 80 across and 30 to 50 down, which puts 35,35 in it and 15,15 in the panel
  // alone. In the link, 20,325 hits the inner span, while 80,325 lies past the span's right edge
  // at 60 and gives the link. Where no box matches, the answer is the body.
  static constexpr struct {
    LONG x, y;
    const wchar_t* tag;
    const wchar_t* id;
    const wchar_t* className;  // "(null)": no class attribute
    bool onclick;
    bool textContainer;
    bool textInput;
  } kCases[] = {
      {15, 15, L"DIV", L"panel", L"panel", false, true, false},
      {35, 35, L"SPAN", L"marker", L"label cplusplusnoscroll", false, true, false},
      {305, 15, L"IMG", L"plain", L"(null)", false, false, false},
      {355, 15, L"IMG", L"clickable", L"(null)", true, false, false},
      {15, 205, L"INPUT", L"name", L"(null)", false, false, true},
      {125, 205, L"INPUT", L"go", L"(null)", false, false, false},
      {15, 245, L"TEXTAREA", L"notes", L"(null)", false, true, false},
      {20, 325, L"SPAN", L"linktext", L"(null)", false, true, false},
      {80, 325, L"A", L"link", L"(null)", false, false, false},
      {600, 400, L"BODY", L"", L"page", false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ComPtr<IHTMLElement> element = ElementAt(c.x, c.y);
    ASSERT_TRUE(element);
    BSTR text = nullptr;
    element->get_tagName(&text);
    EXPECT_EQ(TakeBstr(text), c.tag);
    element->get_id(&text);
    EXPECT_EQ(TakeBstr(text), c.id);
    element->get_className(&text);
    EXPECT_EQ(TakeBstr(text), c.className);
    UniqueVariant onclick;
    ASSERT_HRESULT_SUCCEEDED(element->get_onclick(onclick.Get()));
    EXPECT_EQ(onclick->vt != VT_NULL, c.onclick) << onclick->vt;
    ComPtr<IHTMLTextContainer> container;
    EXPECT_EQ(SUCCEEDED(element.As(kIidHtmlTextContainer, &container)), c.textContainer);
    ComPtr<IHTMLInputTextElement> input;
    EXPECT_EQ(SUCCEEDED(element.As(kIidHtmlInputTextElement, &input)), c.textInput);
    if (c.textInput) {
      ASSERT_TRUE(input);
      // The text input interface must belong to the same object and not to a separate helper
      // object.
      EXPECT_EQ(IdentityOf(input.Get()), IdentityOf(element.Get()));
    }
  }
  RECT client;
  GetClientRect(Level(3), &client);
  // Client coordinates end at bottom - 1, so client.bottom is the first row outside. Out here the
  // answer is no element at all, not the body.
  for (const POINT outside : {POINT{-1, 5}, POINT{client.right + 5, 5}, POINT{5, client.bottom}}) {
    SCOPED_TRACE(testing::Message() << outside.x << "," << outside.y);
    EXPECT_FALSE(ElementAt(outside.x, outside.y));
  }
}

TEST_F(BrowserDoubleTest, MouseMessagesFireDocumentEventsAndAskTheHost) {
  Navigate(WritePage(L"elements.html", kElementsPage));
  ASSERT_TRUE(WaitForEvents(kDispidDocumentComplete, 1));
  HWND view = Level(3);
  // SendMessageW returns only after the view has handled the message, so events and log lines can
  // be checked at once without pumping. Moves carry no button flag, so the expected count of 2
  // moves in a drag has to come from the earlier button down.
  auto send = [&](UINT message, int x, int y) {
    SendMessageW(view, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
  };

  // Over text the host's handler sets the arrow; over an image it has nothing to do.
  send(WM_MOUSEMOVE, 15, 15);
  send(WM_MOUSEMOVE, 16, 16);
  EXPECT_EQ(documentEvents_.Count(kDispidDocumentMouseOver), 1u) << "one event per element entered";
  send(WM_MOUSEMOVE, 305, 15);
  EXPECT_EQ(documentEvents_.Count(kDispidDocumentMouseOver), 2u);
  EXPECT_EQ(eventSources_, (std::vector<std::wstring>{L"DIV", L"IMG"}));
  EXPECT_EQ(InlineCursor(ElementAt(15, 15)), L"default");
  EXPECT_EQ(InlineCursor(ElementAt(305, 15)), L"(null)");

  eventSources_.clear();
  send(WM_LBUTTONDOWN, 15, 15);
  send(WM_LBUTTONUP, 15, 15);
  send(WM_LBUTTONDOWN, 15, 205);
  send(WM_MOUSEMOVE, 16, 206);
  send(WM_MOUSEMOVE, 17, 207);
  send(WM_LBUTTONUP, 17, 207);
  send(WM_LBUTTONDOWN, 15, 245);
  send(WM_LBUTTONUP, 15, 245);
  send(WM_LBUTTONDOWN, 305, 15);  // an image: nothing to select
  send(WM_LBUTTONUP, 355, 15);    // released elsewhere: no click
  send(WM_LBUTTONDOWN, 355, 15);
  send(WM_LBUTTONUP, 355, 15);
  // One each for the panel, the input and the text area. Pressing on an image starts no selection.
  EXPECT_EQ(documentEvents_.Count(kDispidDocumentSelectStart), 3u);
  // The mouseup on the clickable image is listed twice because two presses end there. The first
  // began on the other image and yields no click; the second began on the same image and yields
  // one, which also runs its onclick script.
  EXPECT_TRUE(HasLinesInOrder(LogLines(), {
      "selectstart DIV#panel cancelled=1",
      "mouseup 15,15 DIV#panel moves=0",
      "click DIV#panel",
      "selectstart INPUT#name cancelled=0",
      "mouseup 17,207 INPUT#name moves=2",
      "click INPUT#name",
      "selectstart TEXTAREA#notes cancelled=1",
      "mouseup 355,15 IMG#clickable moves=0",
      "mouseup 355,15 IMG#clickable moves=0",
      "click IMG#clickable",
      "console: image clicked",
  }));
  EXPECT_EQ(LogLinesStartingWith("click IMG").size(), 1u);

  // window.event exists only while an event is delivered.
  EXPECT_FALSE(EventSource());

  send(WM_RBUTTONDOWN, 15, 15);
  ASSERT_EQ(site_->contextMenus.size(), 1u);
  // The host is given screen coordinates, while the message carried client coordinates.
  POINT screen = {15, 15};
  ClientToScreen(view, &screen);
  EXPECT_EQ(site_->contextMenus[0].id, static_cast<DWORD>(CONTEXT_MENU_DEFAULT));
  EXPECT_EQ(site_->contextMenus[0].point.x, screen.x);
  EXPECT_EQ(site_->contextMenus[0].point.y, screen.y);
  EXPECT_EQ(site_->contextMenus[0].element, IdentityOf(ElementAt(15, 15).Get()));
  EXPECT_EQ(LogLinesStartingWith("contextmenu "), (std::vector<std::string>{"contextmenu hr=0x0"}));
}

TEST_F(BrowserDoubleTest, TestHookLetsPageScriptSeeWhatTheHostDid) {
  // The calls sit in a timer because the fixture hooks a document only at DocumentComplete, which
  // comes after the inline scripts have run. Fired directly, the events would find no handler.
  Navigate(WritePage(L"hook.html", R"html(<html><head><title>Hook</title></head><body>
<p id="para" style="left:0px;top:0px;width:100px;height:20px">Some text</p>
<input id="field" style="left:0px;top:30px;width:100px;height:20px">
<script>
setTimeout(function () {
  console.log("selectstart para " + testhook.fire("para", "selectstart") +
              " field " + testhook.fire("field", "selectstart"));
  testhook.fire("para", "mouseover");
  console.log("cursor '" + testhook.cursor("para") + "' '" + testhook.cursor("field") + "'");
  console.log("hostinfo " + testhook.hostinfo().toString(16));
  console.log("contextmenu " + testhook.contextmenu("para"));
  try { testhook.cursor("nothing"); } catch (e) { console.log("unknown id " + e.number); }
  console.log("done");
}, 1);
</script></body></html>)html"));
  ASSERT_TRUE(PumpMessagesUntil([&] { return !LogLinesStartingWith("console: done").empty(); }));
  // The hook's fire tells whether the event was cancelled: true for the paragraph, false for the
  // text input. The mouseover then gives only the paragraph a cursor, set by the fixture's
  // handler. The host flags are the same value that the control logs when it loads a page.
  EXPECT_TRUE(HasLinesInOrder(LogLines(), {
      "console: selectstart para true field false",
      "console: cursor 'default' ''",
      "console: hostinfo 5001f",
      "contextmenu hr=0x0",
      "console: contextmenu 0",
      "console: unknown id -2147024809",
  }));
}

}  // namespace
