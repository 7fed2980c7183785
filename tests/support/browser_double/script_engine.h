#pragma once

#include <windows.h>
#include <activscp.h>

#include <string>

#include "com_object.h"

namespace browser_double {

// Wine's JScript engine (CLSID_JScript through IActiveScript and IActiveScriptParse) running
// one page's code with `window` as the named item whose members are globals
// (SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS). Errors are logged as
// "script error: line N: message" (N counts the page's lines from 1) and end only the block
// or call that raised them.
class ScriptEngine {
 public:
  ScriptEngine() = default;
  ~ScriptEngine() { Close(); }
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Creates and starts the engine; false (and a logged line) when JScript is not available.
  bool Start(IDispatch* window);
  // Parses and runs `code`, which begins on the 0-based `line` of its file.
  void Run(const std::wstring& code, unsigned line);
  // Calls a JScript function object (a timer or event handler) without arguments.
  void Call(IDispatch* function);
  // From SCRIPTSTATE_STARTED to SCRIPTSTATE_CONNECTED, once the page's blocks ran.
  void Connect();
  // SCRIPTSTATE_CLOSED: the engine drops the window and every object of the page.
  void Close();

 private:
  ComPtr<IActiveScript> engine_;
  ComPtr<IActiveScriptParse> parser_;
};

}  // namespace browser_double
