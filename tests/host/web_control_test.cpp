/*
 * Calls the browser host's COM methods directly, as an embedded browser would, and checks the
 * return codes and which outputs are written or left alone. The base fixture opens OLE and a
 * hidden window before a test and takes both down after it; the controls are locals of the test
 * body, so they are gone before their window is. The derived fixture points the shared tempFolder
 * and startPage at paths that do not exist; a view built on the window then navigates, fails, and
 * reports through a message box and a posted close request.
 */
#include "host/web_control.h"

#include <gtest/gtest.h>


#include "common/run_state.h"
#include "host/browser_ids.h"
#include "host/installer_view.h"
#include "test_message_boxes.h"

namespace {

// A hidden top-level window to host the control, inside an OLE apartment.
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // Without WS_VISIBLE the window stays off the screen. Its client area is what the control
    // later reports as its own area.
    window = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so the window goes while the thread's OLE apartment
    // still exists.
    DestroyWindow(window);
    OleUninitialize();
  }
  HWND window = nullptr;
};

using WebControlTest = HostWindowTest;

TEST_F(WebControlTest, InterfaceTableAndReferenceCounting) {
  WebControl control(window);
  ASSERT_NE(control.browser, nullptr);
  EXPECT_EQ(control.hostWindow, window);

  void* dispatch = nullptr;
  void* unknown = nullptr;
  void* site = nullptr;
  void* oleWindow = nullptr;
  void* clientSite = nullptr;
  void* handler = nullptr;
  ASSERT_EQ(control.QueryInterface(IID_IDispatch, &dispatch), S_OK);
  ASSERT_EQ(control.QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(control.QueryInterface(IID_IOleInPlaceSite, &site), S_OK);
  ASSERT_EQ(control.QueryInterface(IID_IOleWindow, &oleWindow), S_OK);
  ASSERT_EQ(control.QueryInterface(IID_IOleClientSite, &clientSite), S_OK);
  ASSERT_EQ(control.QueryInterface(kIidDocHostUiHandler, &handler), S_OK);
  // Base classes sit at their own addresses inside the object, so equal pointers mean the same
  // sub-object. IUnknown must give one fixed pointer as the COM identity; here that is the
  // IOleInPlaceSite part, not the IDispatch part.
  EXPECT_EQ(dispatch, static_cast<IDispatch*>(&control));
  EXPECT_EQ(unknown, site);
  EXPECT_EQ(oleWindow, site);
  EXPECT_NE(unknown, dispatch);
  EXPECT_EQ(clientSite, static_cast<IOleClientSite*>(&control));
  EXPECT_EQ(handler, static_cast<IDocHostUIHandler*>(&control));

  // Every sub-object answers like the primary one.
  void* viaHandler = nullptr;
  EXPECT_EQ(static_cast<IDocHostUIHandler*>(&control)->QueryInterface(IID_IDispatch, &viaHandler),
            S_OK);
  EXPECT_EQ(viaHandler, dispatch);

  for (const IID* refused : {&kIidZoomEvents, &kDiidWebBrowserEvents2, &IID_IOleContainer}) {
    // The junk start value shows that a refusal also clears the output pointer.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(control.QueryInterface(*refused, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(control.QueryInterface(IID_IDispatch, nullptr), E_POINTER);
  // Seven queries have succeeded by now, yet AddRef and Release both answer 1, so no count builds
  // up. The control lives as long as its C++ scope, which is why the pointers above are not
  // released.
  EXPECT_EQ(control.AddRef(), 1u);
  EXPECT_EQ(static_cast<IOleClientSite*>(&control)->Release(), 1u);
}

TEST_F(WebControlTest, HostUiAnswersMakeThePageADialogBody) {
  WebControl control(window);
  IDocHostUIHandler* handler = &control;

  OLECHAR sentinel[] = L"css";
  DOCHOSTUIINFO info = {};
  info.pchHostCss = sentinel;
  info.pchHostNS = sentinel;
  ASSERT_EQ(handler->GetHostInfo(&info), S_OK);
  // Three 4-byte fields and two 4-byte pointers make 12 + 8 = 20, so this value holds for a 32-bit
  // build. The two string pointers must come back as they went in.
  EXPECT_EQ(info.cbSize, 20u);
  EXPECT_EQ(info.dwFlags, 0x5001Fu);
  EXPECT_EQ(info.dwDoubleClick, static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT));
  EXPECT_EQ(info.pchHostCss, sentinel);
  EXPECT_EQ(info.pchHostNS, sentinel);

  POINT point = {10, 10};
  EXPECT_EQ(handler->ShowContextMenu(0, &point, nullptr, nullptr), S_OK);  // no menu shown

  IDispatch* external = nullptr;
  // Scripts reach this pointer as window.external, so their calls arrive at the control's own
  // IDispatch.
  ASSERT_EQ(handler->GetExternal(&external), S_OK);
  EXPECT_EQ(external, static_cast<IDispatch*>(&control));

  // Even a method that answers E_NOTIMPL must null its output, or the caller could use the junk
  // pointer.
  IDropTarget* drop = reinterpret_cast<IDropTarget*>(0x1234);
  EXPECT_EQ(handler->GetDropTarget(nullptr, &drop), E_NOTIMPL);
  EXPECT_EQ(drop, nullptr);
  LPWSTR translated = reinterpret_cast<LPWSTR>(0x1234);
  // S_FALSE tells the browser that the URL was not translated, so it goes on with the one it has.
  EXPECT_EQ(handler->TranslateUrl(0, sentinel, &translated), S_FALSE);
  EXPECT_EQ(translated, nullptr);
  EXPECT_EQ(handler->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(handler->TranslateAccelerator(nullptr, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(handler->OnDocWindowActivate(TRUE), S_OK);

  // The base dispatch answers S_OK for every name and call and writes nothing.
  DISPID id = 77;
  LPOLESTR name = sentinel;
  EXPECT_EQ(control.GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 77);
  // A known type and value stand in the result beforehand, so that a write by Invoke would show.
  VARIANT result;
  result.vt = VT_I4;
  result.lVal = 5;
  DISPPARAMS none = {};
  EXPECT_EQ(control.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  UINT count = 9;
  EXPECT_EQ(control.GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(count, 9u);
}

TEST_F(WebControlTest, WindowContextIsTheHostClientAreaAndRefusesNullOutputs) {
  WebControl control(window);
  IOleInPlaceSite* site = &control;
  IOleInPlaceFrame* frame = reinterpret_cast<IOleInPlaceFrame*>(0x1);
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(0x1);
  RECT position = {1, 2, 3, 4};
  RECT clip = {1, 2, 3, 4};
  OLEINPLACEFRAMEINFO frameInfo = {};
  frameInfo.cb = 1234;
  frameInfo.cAccelEntries = 7;

  // Each call passes one null among otherwise valid arguments, so the refusal can only come from
  // that one.
  EXPECT_EQ(site->GetWindowContext(nullptr, &document, &position, &clip, &frameInfo), E_INVALIDARG);
  EXPECT_EQ(site->GetWindowContext(&frame, nullptr, &position, &clip, &frameInfo), E_INVALIDARG);
  EXPECT_EQ(site->GetWindowContext(&frame, &document, nullptr, &clip, &frameInfo), E_INVALIDARG);
  EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, nullptr, &frameInfo),
            E_INVALIDARG);
  EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, nullptr), E_INVALIDARG);
  // The refused calls wrote nothing: the start values 1 and 7 are still there.
  EXPECT_EQ(position.left, 1);
  EXPECT_EQ(frameInfo.cAccelEntries, 7u);

  ASSERT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &frameInfo), S_OK);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(document, nullptr);
  EXPECT_TRUE(EqualRect(&position, &client));
  EXPECT_TRUE(EqualRect(&clip, &client));
  // The caller's cb survives while the other fields are overwritten; cAccelEntries, for instance,
  // goes from 7 to 0.
  EXPECT_EQ(frameInfo.cb, 1234u);
  EXPECT_FALSE(frameInfo.fMDIApp);
  EXPECT_EQ(frameInfo.hwndFrame, window);
  EXPECT_EQ(frameInfo.haccel, nullptr);
  EXPECT_EQ(frameInfo.cAccelEntries, 0u);

  HWND answered = nullptr;
  EXPECT_EQ(site->GetWindow(&answered), S_OK);
  EXPECT_EQ(answered, window);
  EXPECT_EQ(site->GetWindow(nullptr), E_INVALIDARG);
}

// Every navigation of the test's view fails (the start page does not exist), so the view shows
// its error box; the dismisser reads and closes each one.
class InstallerViewTest : public HostWindowTest {
 protected:
  void SetUp() override {
    // The window comes first, then the two paths. Both must be set before a view is constructed,
    // because construction already takes over the folder and starts the navigation.
    HostWindowTest::SetUp();
    tempFolder.Assign(L"C:\\nowhere\\");
    startPage.Assign(L"C:\\nowhere\\1.html");
  }

  // Pumps messages until WM_CLOSE reaches the host window; false after 20 s without one.
  bool PumpUntilCloseRequested() {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, or 32 ms.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The message is caught before dispatch, since the default handling of WM_CLOSE would
        // destroy the window that the tests still inspect. PeekMessageW returns only posted
        // messages, so the request has to be posted, not sent.
        if (message.hwnd == window && message.message == WM_CLOSE) return true;
        DispatchMessageW(&message);
      }
      // Sleeps until new input arrives or 50 ms pass, which avoids a busy loop and still lets the
      // deadline be checked.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
  }

  // As a fixture member it is ready before SetUp runs, thus before a view can show a box, and it
  // lasts until after TearDown.
  MessageBoxDismisser boxes{kNavigationErrorCaption};
};

TEST_F(InstallerViewTest, NavigationErrorShowsTheBoxThenAsksTheWindowToClose) {
  InstallerViewControl view(window);
  EXPECT_TRUE(PumpUntilCloseRequested());
  // The count is a lower bound, so the text and the owner are taken from the first box.
  EXPECT_GE(boxes.Count(), 1);
  EXPECT_EQ(boxes.FirstText(), kNavigationErrorText);
  EXPECT_EQ(boxes.FirstOwner(), window);
}

DISPPARAMS OneArgument(VARIANT* argument) {
  // The zeroed structure means no named arguments. It only points at the caller's VARIANT, which
  // must outlive the call that uses it.
  DISPPARAMS params = {};
  params.rgvarg = argument;
  params.cArgs = 1;
  return params;
}

TEST_F(InstallerViewTest, TitleChangeSetsTheCaptionAndOtherNotificationsAnswerOk) {
  InstallerViewControl view(window);
  EXPECT_STREQ(view.installerTempFolder.c_str(), L"C:\\nowhere\\");

  VARIANT title;
  title.vt = VT_BSTR;
  // The test owns this string and frees it after the caption is checked. The Cyrillic letter could
  // be lost if the title went through an ANSI conversion.
  title.bstrVal = SysAllocString(L"Setup \x0444");
  DISPPARAMS params = OneArgument(&title);
  EXPECT_EQ(view.Invoke(kDispidTitleChange, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                        nullptr, nullptr),
            S_OK);
  wchar_t caption[64] = L"";
  GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Setup \x0444");
  SysFreeString(title.bstrVal);

  // An event with no argument, or an unknown one, changes nothing and still answers S_OK.
  DISPPARAMS none = {};
  VARIANT result;
  result.vt = VT_I4;
  result.lVal = 3;
  EXPECT_EQ(view.Invoke(kDispidTitleChange, IID_NULL, 0, DISPATCH_METHOD, &none, &result,
                        nullptr, nullptr),
            S_OK);
  EXPECT_EQ(view.Invoke(12345, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Setup \x0444");
  // No command was invoked on this view, so no installer was started, and polling answers true.
  EXPECT_TRUE(view.PollInstaller());
}

TEST_F(InstallerViewTest, SelectStartWithoutAnEventSourceIsCancelled) {
  InstallerViewControl view(window);
  VARIANT result;
  // Starting from VT_EMPTY shows that the call itself wrote the VT_BOOL. A false return value is
  // how a page event handler cancels the event.
  VariantInit(&result);
  DISPPARAMS none = {};
  EXPECT_EQ(view.Invoke(kDispidDocumentSelectStart, IID_NULL, 0, DISPATCH_METHOD, &none, &result,
                        nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_FALSE);

  // Mouse-over without a source element does nothing; a missing result slot is never written.
  EXPECT_EQ(view.Invoke(kDispidDocumentMouseOver, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                        nullptr, nullptr),
            S_OK);
  EXPECT_EQ(view.Invoke(kDispidDocumentSelectStart, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                        nullptr, nullptr),
            S_OK);
}

TEST_F(InstallerViewTest, ExternalNamesResolveToCommandsAndAPropertyReadAnswersTrue) {
  InstallerViewControl view(window);
  // The capitals resolve to 6, while one letter more is unknown, so a name must match in full.
  wchar_t upper[] = L"INSTALL";
  wchar_t unknown[] = L"installs";
  LPOLESTR names[] = {upper, unknown};
  DISPID ids[2] = {-7, -7};
  EXPECT_EQ(view.GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 6);
  EXPECT_EQ(ids[1], -7);  // only the first name is looked up
  EXPECT_EQ(view.GetIDsOfNames(IID_NULL, &names[1], 1, 0, ids), DISP_E_UNKNOWNNAME);
  // The failed lookup left the earlier 6 in place instead of writing an id.
  EXPECT_EQ(ids[0], 6);

  DISPPARAMS none = {};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(view.Invoke(6, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  EXPECT_EQ(view.Invoke(6, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            S_OK);

  VARIANT value;
  value.vt = VT_I4;
  value.lVal = 1;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put = {&value, &named, 1, 1};
  // The last value, 6, is DISPATCH_PROPERTYGET (2) combined with DISPATCH_PROPERTYPUT (4): a read
  // bit does not save a call that also asks for a write.
  static constexpr WORD kRefused[] = {DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF, 0, 6};
  for (WORD flags : kRefused) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    VariantInit(&result);
    EXPECT_EQ(view.Invoke(1, IID_NULL, 0, flags, &put, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(result.vt, VT_EMPTY);
  }
}

}  // namespace
