// Start-up benchmark: time from process creation to the first message box of the process, for
// the stub (whose start page cannot be reached, so the view reports the failed navigation in
// its "Error" box) and for a trivial dialog executable that shows a box captioned the same way
// at once. Prints the median of each and their ratio.
//
//   startup_bench <stub.exe> <trivial.exe> [runs]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

namespace {

struct BoxSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  wchar_t caption[16];
  if (processId == search->processId && GetWindowTextW(window, caption, 16) &&
      wcscmp(caption, L"Error") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Milliseconds from CreateProcess to the box; the box is then dismissed and the process awaited.
double TimeToBox(const wchar_t* exe) {
  wchar_t commandLine[MAX_PATH + 2];
  swprintf(commandLine, MAX_PATH + 2, L"\"%ls\"", exe);
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  if (!CreateProcessW(exe, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    fprintf(stderr, "cannot start %ls: %lu\n", exe, GetLastError());
    exit(1);
  }
  BoxSearch search = {process.dwProcessId, nullptr};
  while (!search.found) {
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
        fprintf(stderr, "%ls ended without a box\n", exe);
        exit(1);
      }
      Sleep(1);
    }
  }
  QueryPerformanceCounter(&end);
  PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (end.QuadPart - begin.QuadPart) * 1000.0 / frequency.QuadPart;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fputs("usage: startup_bench <stub.exe> <trivial.exe> [runs]\n", stderr);
    return 2;
  }
  const int runs = argc > 3 ? _wtoi(argv[3]) : 15;
  std::vector<double> stub, trivial;
  TimeToBox(argv[1]);  // warm the file cache and the wine server for both
  TimeToBox(argv[2]);
  for (int i = 0; i < runs; ++i) {  // interleaved, so drift of the machine hits both alike
    stub.push_back(TimeToBox(argv[1]));
    trivial.push_back(TimeToBox(argv[2]));
  }
  const double stubMedian = Median(stub);
  const double trivialMedian = Median(trivial);
  printf("runs: %d\nstub to navigation: %.1f ms (median)\ntrivial dialog: %.1f ms (median)\n"
         "ratio: %.2fx (goal <= 1.15x)\n",
         runs, stubMedian, trivialMedian, stubMedian / trivialMedian);
  return 0;
}
