#pragma once

#include <windows.h>
#include <oleauto.h>

class InstallerViewControl;

// The commands page script reaches through window.external. A command's dispatch identifier is
// its position in the table, counting from 1.
constexpr DISPID kFirstCommand = 1;
constexpr DISPID kCommandCount = 30;

// The command's name as page script writes it.
const wchar_t* CommandName(DISPID id);

// The DISPID of `name`, compared with the table ignoring the case of the ASCII letters A to Z
// only; 0 when no command has that name.
DISPID LookUpCommand(const wchar_t* name);

// Runs command `id` (1 to 30) for a call with `flags`: a method call (DISPATCH_METHOD, alone or
// with DISPATCH_PROPERTYGET) runs it; a property read alone answers VT_BOOL true without running
// anything; every other kind of access is DISP_E_MEMBERNOTFOUND. `result` may be null.
HRESULT InvokeCommand(InstallerViewControl& view, DISPID id, WORD flags, DISPPARAMS* params,
                      VARIANT* result);
