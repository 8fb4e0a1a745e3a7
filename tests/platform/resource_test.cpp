// The game's resources through the layer: the click sound, the icon and the
// cursor, as the window classes and PlayClick use them.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fixture.h"

namespace {

// Looks up resources built into the program, by name or by number, along with a shared system
// cursor, and then the directory GetTempPathA picks. A failed lookup must be reported as FALSE or
// null, not replaced by some default. The last test drives the directory choice by rewriting two
// environment variables before each call, so it changes state that the whole process shares.
TEST(Resources, ClickSoundPlaysFromTheResource) {
  HMODULE module = GetModuleHandleA(nullptr);
  EXPECT_TRUE(PlaySoundA("CLICK", module, SND_RESOURCE | SND_ASYNC));
  EXPECT_TRUE(PlaySoundA("click", module, SND_RESOURCE | SND_ASYNC)) << "names ignore case";
  EXPECT_FALSE(PlaySoundA("NOSUCHSOUND", module, SND_RESOURCE | SND_ASYNC));
}

TEST(Resources, CursorAndIconResourcesDecode) {
  HMODULE module = GetModuleHandleA(nullptr);
  HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(129));
  ASSERT_NE(cursor, nullptr);
  int w, h, x, y;
  ASSERT_TRUE(testsupport::CursorInfo(cursor, &w, &h, &x, &y));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
  HICON icon = LoadIconA(module, MAKEINTRESOURCEA(107));
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(testsupport::CursorInfo(icon, &w, &h, &x, &y));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(LoadCursorA(module, MAKEINTRESOURCEA(130)), nullptr);
  EXPECT_EQ(LoadIconA(module, "NOSUCHICON"), nullptr);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait) << "system cursors are shared";
  // SetCursor returns the cursor it replaces, so this first call only sets a known starting point.
  SetCursor(wait);
  EXPECT_EQ(SetCursor(cursor), wait);
  EXPECT_EQ(SetCursor(cursor), cursor);
  // ShowCursor returns the new display count. It goes from 0 to 1 and back, which leaves the
  // pointer as it was.
  EXPECT_EQ(ShowCursor(TRUE), 1);
  EXPECT_EQ(ShowCursor(FALSE), 0);
}

}  // namespace

namespace {

void SetOrUnset(const char *name, const char *value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// Pictures pass through temporary files: the session's runtime directory
// where it is the user's alone (in memory), else TMPDIR, else /tmp.
TEST(Resources, TemporaryFilesGoToThePrivateRuntimeDirectoryFirst) {
  // Arrays rather than pointers to literals, because mkdtemp writes the final name over the X's.
  char mine[] = "/tmp/gomoku-runtime.XXXXXX";
  char open[] = "/tmp/gomoku-shared.XXXXXX";
  ASSERT_NE(mkdtemp(mine), nullptr);  // mode 0700
  ASSERT_NE(mkdtemp(open), nullptr);
  // Read access for others rules this directory out as the runtime directory, though it still
  // serves as TMPDIR.
  ASSERT_EQ(chmod(open, 0755), 0);
  const std::string mineSlash = std::string(mine) + "/", openSlash = std::string(open) + "/";
  struct Case {
    const char *what;
    const char *runtime;
    const char *tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {"a private runtime directory", mine, open, mineSlash},
      {"one that others may read", open, mine, mineSlash},
      {"a relative one", "gomoku-runtime", open, openSlash},
      {"one that does not exist", "/nonexistent-runtime", open, openSlash},
      {"none", nullptr, open, openSlash},
      {"neither", nullptr, nullptr, "/tmp/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetOrUnset("XDG_RUNTIME_DIR", c.runtime);
    SetOrUnset("TMPDIR", c.tmpdir);
    char path[MAX_PATH] = "";
    // The length leaves out the terminating null: "/tmp/" gives 5.
    EXPECT_EQ(GetTempPathA(MAX_PATH, path), c.expected.size());
    EXPECT_EQ(path, c.expected);
  }
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  rmdir(mine);
  rmdir(open);
}

}  // namespace
