/*
 * Maps the names page script uses to dispatch identifiers and back, and answers calls by their
 * access flags. Script first resolves a name through LookUpCommand, then the resulting identifier
 * reaches InvokeCommand, so both rely on the order of one table.
 */
#include "bridge/command_table.h"

namespace {

// The order is the contract: inserting a name shifts the identifiers after it. A missing entry
// would be null, which the lookup would dereference.
constexpr const wchar_t* kCommandNames[kCommandCount] = {
    L"quit",
    L"newwindow",
    L"minimize",
    L"hide",
    L"params",
    L"install",
    L"isinstallerfinished",
    L"getinstallertempfolder",
    L"getinstallerexitcode",
    L"downloadinstaller",
    L"getdownloadprogress",
    L"isdownloadfinished",
    L"getdownloaderrorcode",
    L"xmlhttprequest",
    L"selectdestinationfolder",
    L"getspecialfolder",
    L"runprogram",
    L"runprogramasadmin",
    L"shellExecute",
    L"shellExecuteParams",
    L"navigate",
    L"regread",
    L"readtextfile",
    L"getenv",
    L"getcmdline",
    L"loadlibrary",
    L"freelibrary",
    L"declarefunc",
    L"callfunc",
    L"createmembuf",
};

wchar_t FoldAsciiCase(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

bool EqualIgnoringAsciiCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (FoldAsciiCase(*a) != FoldAsciiCase(*b)) return false;
  }
  // Equal only if both texts ended together, so "param" does not match "params".
  return *a == *b;
}

}  // namespace

const wchar_t* CommandName(DISPID id) {
  // Identifier 1 gives index 0, "quit"; 30 gives index 29, "createmembuf"; anything outside gives
  // null.
  return id >= kFirstCommand && id <= kCommandCount ? kCommandNames[id - kFirstCommand] : nullptr;
}

DISPID LookUpCommand(const wchar_t* name) {
  if (!name) return 0;
  for (DISPID id = kFirstCommand; id <= kCommandCount; ++id) {
    if (EqualIgnoringAsciiCase(name, kCommandNames[id - kFirstCommand])) return id;
  }
  return 0;
}

HRESULT InvokeCommand(InstallerViewControl&, DISPID, WORD flags, DISPPARAMS*, VARIANT* result) {
  if (flags == DISPATCH_PROPERTYGET) {
    // A bare read tells script that the command exists; nothing runs. Without a result slot
    // there is nothing to answer.
    if (result) {
      VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
  // Script engines may set both flags when a call's value is used, so the pair counts as a call.
  if (flags != DISPATCH_METHOD && flags != (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
    return DISP_E_MEMBERNOTFOUND;
  }
  // The commands themselves are not part of this build yet.
  return E_NOTIMPL;
}
