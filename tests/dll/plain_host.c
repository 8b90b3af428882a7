/* A host that knows nothing of the project: no header of it, no import
 * library, only windows.h and its own idea of the six functions. It loads
 * the DLL by name, looks each function up by name and by ordinal, and calls
 * the two that need no setting up. Exit code 0 when every answer is right. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef int(WINAPI* CheckFileFunction)(const char* pattern);
typedef int(WINAPI* CheckPathFunction)(INT_PTR unused);

/* FARPROC's own signature differs from the functions' on x86-64; a detour
 * through the generic function pointer type says the cast is meant. */
typedef void (*AnyFunction)(void);

static const char* const kNames[] = {"DoCheckFile",    "DoCheckPath",
                                     "DoMoveFile",     "DoMoveMultiFile",
                                     "DoCreateFolder", "DoCopyMultiFile"};

int main(void) {
  char self[MAX_PATH] = "";
  char missing[MAX_PATH + 32] = "";
  int failures = 0;
  int i;
  HMODULE module = LoadLibraryA("Tarnwick.dll");
  if (module == NULL) {
    printf("LoadLibraryA(\"Tarnwick.dll\") failed: %lu\n", GetLastError());
    return 1;
  }
  for (i = 0; i < 6; ++i) {
    FARPROC by_name = GetProcAddress(module, kNames[i]);
    FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
    const int same = by_name != NULL && by_name == by_ordinal;
    printf("%s: by name %p, by ordinal %d %p%s\n", kNames[i],
           (void*)(INT_PTR)by_name, i + 1, (void*)(INT_PTR)by_ordinal,
           same ? "" : "  <- wrong");
    failures += !same;
  }
  {
    CheckFileFunction check_file =
        (CheckFileFunction)(AnyFunction)GetProcAddress(module, "DoCheckFile");
    CheckPathFunction check_path =
        (CheckPathFunction)(AnyFunction)GetProcAddress(module, "DoCheckPath");
    int found_self = -1;
    int found_missing = -1;
    int path_answer = -1;
    GetModuleFileNameA(NULL, self, sizeof self);
    snprintf(missing, sizeof missing, "%s.missing", self);
    if (check_file != NULL && check_path != NULL) {
      found_self = check_file(self);
      found_missing = check_file(missing);
      path_answer = check_path(0);
    }
    printf("DoCheckFile(this program) = %d\n", found_self);
    printf("DoCheckFile(a missing file) = %d\n", found_missing);
    printf("DoCheckPath(0) = %d\n", path_answer);
    failures += found_self != 1;
    failures += found_missing != 0;
    failures += path_answer != 1;
  }
  if (!FreeLibrary(module)) {
    printf("FreeLibrary failed: %lu\n", GetLastError());
    ++failures;
  }
  printf("%s\n", failures == 0 ? "all answers right" : "WRONG ANSWERS");
  return failures == 0 ? 0 : 1;
}
