// cp949_texts_test.cpp — the system's CP949 texts through the ...A calls under Wine: window
// and control texts both ways, a caller's buffer cut at a character, typed characters as
// CP949 bytes, Hangul drawn on a memory surface, and the system's error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform.h"

namespace {

// --- Window texts -------------------------------------------------------------------------

LRESULT CALLBACK plain_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, msg, w, l);
}

// A top-level window of a class registered through the layer, destroyed at the end.
class TopWindow {
 public:
  TopWindow() {
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "tvxTextTest";
    RegisterClassA(&wc);  // a second case in the same process finds it registered
    hwnd_ = CreateWindowExA(0, "tvxTextTest", "\xC7\xD1\xB1\xDB", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                            200, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~TopWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

std::wstring WideText(HWND h) {
  wchar_t buf[256] = {0};
  int n = GetWindowTextW(h, buf, 256);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string NarrowText(HWND h) {
  char buf[256];
  std::memset(buf, 0x7F, sizeof buf);
  int n = GetWindowTextA(h, buf, sizeof buf);
  if (n < 0 || n >= static_cast<int>(sizeof buf) || buf[n] != '\0') return "<unterminated>";
  return std::string(buf, static_cast<size_t>(n));
}

// The window kinds the system puts texts on: its own class and the platform's controls.
struct Window_Kind {
  const char* label;
  const char* cls;  // null: the window itself, of the class registered through the layer
  DWORD style;
};

void PrintTo(const Window_Kind& c, std::ostream* os) {
  *os << c.label;
}

const Window_Kind Window_Kinds[] = {
    {"OwnClass", nullptr, 0},
    {"Static", "STATIC", SS_LEFT},
    {"Edit", "EDIT", ES_LEFT | ES_AUTOHSCROLL},
    {"Button", "BUTTON", BS_PUSHBUTTON},
};

class WindowText : public ::testing::TestWithParam<Window_Kind> {};

TEST_P(WindowText, HangulGoesInAsUtf16AndComesBackAsTheSameBytes) {
  const Window_Kind& k = GetParam();
  TopWindow top;
  ASSERT_NE(top.hwnd(), nullptr) << "CreateWindowExA error " << GetLastError();
  HWND h = top.hwnd();
  if (k.cls != nullptr) {
    h = CreateWindowExA(0, k.cls, "\xC7\xD1\xB1\xDB", WS_CHILD | WS_VISIBLE | k.style, 10, 10, 200,
                        24, top.hwnd(), reinterpret_cast<HMENU>(1001), GetModuleHandleA(nullptr),
                        nullptr);
    ASSERT_NE(h, nullptr) << "CreateWindowExA error " << GetLastError();
  }
  // The caption given at creation.
  EXPECT_EQ(WideText(h), L"\uD55C\uAE00");
  EXPECT_EQ(NarrowText(h), "\xC7\xD1\xB1\xDB");

  // X(+) 한글 가 1.000 — ASCII around Hangul, a symbol of two bytes (€).
  const char* text = "X(+) \xC7\xD1\xB1\xDB \xB0\xA1 1.000 \xA2\xE6";
  ASSERT_TRUE(SetWindowTextA(h, text));
  EXPECT_EQ(WideText(h), L"X(+) \uD55C\uAE00 \uAC00 1.000 \u20AC");
  EXPECT_EQ(NarrowText(h), text);

  if (k.cls != nullptr) {
    ASSERT_TRUE(SetDlgItemTextA(top.hwnd(), 1001, "\xB0\xE1\xB0\xFA"));
    EXPECT_EQ(WideText(h), L"\uACB0\uACFC");
    EXPECT_EQ(NarrowText(h), "\xB0\xE1\xB0\xFA");
  }

  ASSERT_TRUE(SetWindowTextA(h, ""));
  EXPECT_EQ(NarrowText(h), "");
}

INSTANTIATE_TEST_SUITE_P(Cp949, WindowText, ::testing::ValuesIn(Window_Kinds),
                         [](const ::testing::TestParamInfo<Window_Kind>& i) {
                           return std::string(i.param.label);
                         });

// A text that CP949 cannot hold whole reads back with '?' for what it lacks, never with a
// look-alike that would read as another text.
TEST(WindowText, CharactersCp949LacksReadBackAsQuestionMarks) {
  TopWindow top;
  ASSERT_NE(top.hwnd(), nullptr);
  ASSERT_TRUE(SetWindowTextW(top.hwnd(), L"caf\u00E9 \uD55C \u00DF"));
  EXPECT_EQ(NarrowText(top.hwnd()), "caf? \xC7\xD1 \xA9\xAC");
}

// GetWindowTextA into a buffer of max bytes (terminator included) of "A한글".
struct Cut_Case {
  int max;               // nMaxCount
  const char* expected;  // what the buffer holds, cut at a character
};

void PrintTo(const Cut_Case& c, std::ostream* os) {
  *os << "nMaxCount " << c.max;
}

const Cut_Case Cut_Cases[] = {
    {1, ""},
    {2, "A"},
    {3, "A"},  // room for A and a lead byte: the lead byte is not written alone
    {4, "A\xC7\xD1"},
    {5, "A\xC7\xD1"},
    {6, "A\xC7\xD1\xB1\xDB"},
    {64, "A\xC7\xD1\xB1\xDB"},
};

class WindowTextCut : public ::testing::TestWithParam<Cut_Case> {};

TEST_P(WindowTextCut, EndsAtACharacterAndIsTerminatedInsideTheBuffer) {
  const Cut_Case& c = GetParam();
  TopWindow top;
  ASSERT_NE(top.hwnd(), nullptr);
  ASSERT_TRUE(SetWindowTextA(top.hwnd(), "A\xC7\xD1\xB1\xDB"));
  char buf[80];
  std::memset(buf, 0x7F, sizeof buf);
  int n = GetWindowTextA(top.hwnd(), buf, c.max);
  const std::string expected = c.expected;
  ASSERT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), expected);
  EXPECT_EQ(buf[n], '\0');
  for (int i = c.max; i < static_cast<int>(sizeof buf); ++i)
    ASSERT_EQ(buf[i], 0x7F) << "byte " << i << " is beyond the buffer given";
}

INSTANTIATE_TEST_SUITE_P(Cp949, WindowTextCut, ::testing::ValuesIn(Cut_Cases),
                         [](const ::testing::TestParamInfo<Cut_Case>& i) {
                           return "Max" + std::to_string(i.param.max);
                         });

// --- Typed characters ---------------------------------------------------------------------
// A character typed to a window of a class registered through the layer reaches the
// system's procedure as its CP949 bytes, a double-byte character as two WM_CHAR.

std::vector<unsigned> g_chars;  // the wParams of the WM_CHAR the procedure saw
constexpr UINT Msg_Done = WM_APP + 1;

LRESULT CALLBACK char_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CHAR) {
    g_chars.push_back(static_cast<unsigned>(w));
    return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

struct Typed_Char {
  const char* label;
  unsigned utf16;                   // the character typed (a UTF-16 unit)
  std::vector<unsigned> delivered;  // the bytes the procedure gets, in order
};

void PrintTo(const Typed_Char& c, std::ostream* os) {
  *os << c.label;
}

const Typed_Char Typed_Chars[] = {
    {"Ascii", 'A', {0x41}},
    {"Hangul", 0xD55C, {0xC7, 0xD1}},
    {"ExtendedHangulWithALetterTrail", 0xAC02, {0x81, 0x41}},
    {"TwoByteSymbol", 0x20AC, {0xA2, 0xE6}},
    {"LetterCp949Lacks", 0x00E9, {}},
    {"LoneSurrogate", 0xD800, {}},
};

class TypedChar : public ::testing::TestWithParam<Typed_Char> {};

TEST_P(TypedChar, ReachesTheProcedureAsItsCp949Bytes) {
  const Typed_Char& c = GetParam();
  WNDCLASSA wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = char_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "tvxCharTest";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "tvxCharTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  ASSERT_NE(h, nullptr) << "CreateWindowExA error " << GetLastError();
  g_chars.clear();

  // Sent straight to the procedure, and posted through the system's message loop.
  SendMessageW(h, WM_CHAR, c.utf16, 1);
  EXPECT_EQ(g_chars, c.delivered) << "sent";
  g_chars.clear();
  ASSERT_TRUE(PostMessageW(h, WM_CHAR, c.utf16, 1));
  ASSERT_TRUE(PostMessageW(h, Msg_Done, 0, 0));
  MSG msg;
  for (int i = 0; i < 1000 && GetMessageA(&msg, nullptr, 0, 0) > 0; ++i) {
    if (msg.message == Msg_Done) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(g_chars, c.delivered) << "posted";
  DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(Cp949, TypedChar, ::testing::ValuesIn(Typed_Chars),
                         [](const ::testing::TestParamInfo<Typed_Char>& i) {
                           return std::string(i.param.label);
                         });

// --- Drawing --------------------------------------------------------------------------------

// A white 32-bit surface of 256 x 64 pixels in a memory DC.
class Surface {
 public:
  Surface() {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = Width;
    bi.bmiHeader.biHeight = -Height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<const DWORD*>(bits);
    if (dc_ == nullptr || bmp_ == nullptr || bits_ == nullptr) return;
    old_bmp_ = SelectObject(dc_, bmp_);
    old_font_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    RECT r = {0, 0, Width, Height};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkMode(dc_, TRANSPARENT);
  }
  ~Surface() {
    if (dc_ != nullptr) {
      if (old_font_ != nullptr) SelectObject(dc_, old_font_);
      if (old_bmp_ != nullptr) SelectObject(dc_, old_bmp_);
      DeleteDC(dc_);
    }
    if (bmp_ != nullptr) DeleteObject(bmp_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool ok() const { return bits_ != nullptr && old_bmp_ != nullptr; }
  HDC dc() const { return dc_; }
  int Inked() const {
    GdiFlush();
    int n = 0;
    for (int i = 0; i < Width * Height; ++i)
      if ((bits_[i] & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
  }

 private:
  static constexpr int Width = 256;  // pixels
  static constexpr int Height = 64;  // pixels
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  const DWORD* bits_ = nullptr;
  HGDIOBJ old_bmp_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
};

struct Drawn_Text {
  const char* label;
  const char* text;
  int count;  // bytes given to TextOutA
};

void PrintTo(const Drawn_Text& c, std::ostream* os) {
  *os << c.label;
}

const Drawn_Text Drawn_Texts[] = {
    {"Hangul", "\xC7\xD1\xB1\xDB", 4},
    {"AsciiAndHangul", "X(+) \xC7\xD1\xB1\xDB \xB0\xA1", 10},
    {"LoneLeadByteAtTheEnd", "A\xC7", 2},
    {"CountCutsACharacter", "A\xC7\xD1", 2},
    {"UndefinedBytes", "A\xFF\xA1\x80", 4},
};

class DrawnText : public ::testing::TestWithParam<Drawn_Text> {};

TEST_P(DrawnText, IsDrawnOnAMemorySurface) {
  const Drawn_Text& t = GetParam();
  Surface s;
  ASSERT_TRUE(s.ok()) << "no memory surface: error " << GetLastError();
  ASSERT_EQ(s.Inked(), 0);
  EXPECT_TRUE(TextOutA(s.dc(), 4, 4, t.text, t.count));
  EXPECT_GT(s.Inked(), 0) << "TextOutA drew nothing";
}

INSTANTIATE_TEST_SUITE_P(Cp949, DrawnText, ::testing::ValuesIn(Drawn_Texts),
                         [](const ::testing::TestParamInfo<Drawn_Text>& i) {
                           return std::string(i.param.label);
                         });

// --- The system's error texts ---------------------------------------------------------------

struct Error_Text {
  const char* label;
  DWORD code;
  WORD language;
};

void PrintTo(const Error_Text& c, std::ostream* os) {
  *os << c.label;
}

const Error_Text Error_Texts[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)},
    {"AccessDenied", ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)},
    {"NoUnicodeTranslation", ERROR_NO_UNICODE_TRANSLATION,
     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)},
    {"FileNotFoundInKorean", ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)},
    {"AccessDeniedInKorean", ERROR_ACCESS_DENIED, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)},
};

class ErrorText : public ::testing::TestWithParam<Error_Text> {};

// The form the system asks for: the platform allocates, no inserts.
constexpr DWORD System_Form =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST_P(ErrorText, IsTheSystemsTextInCp949EndingInCrLf) {
  const Error_Text& e = GetParam();
  wchar_t* wide = nullptr;
  DWORD wn = FormatMessageW(System_Form, nullptr, e.code, e.language,
                            reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
  if (wn == 0 || wide == nullptr) {
    if (PRIMARYLANGID(e.language) == LANG_KOREAN) {
      GTEST_SKIP() << "this Wine has no Korean text for error " << e.code;
    }
    FAIL() << "FormatMessageW error " << GetLastError();
  }
  std::wstring expected_wide(wide, wn);
  LocalFree(wide);
  bool korean = false;
  for (wchar_t c : expected_wide) korean = korean || (c >= 0xAC00 && c <= 0xD7A3);
  if (PRIMARYLANGID(e.language) == LANG_KOREAN && !korean) {
    GTEST_SKIP() << "this Wine's Korean text for error " << e.code << " has no Hangul";
  }

  char* text = nullptr;
  DWORD n = FormatMessageA(System_Form, nullptr, e.code, e.language, reinterpret_cast<LPSTR>(&text),
                           0, nullptr);
  ASSERT_GT(n, 2u) << "FormatMessageA error " << GetLastError();
  ASSERT_NE(text, nullptr);
  std::string got(text, n);
  LocalFree(text);
  EXPECT_EQ(std::strlen(got.c_str()), n) << "the count is the text's bytes";
  EXPECT_EQ(got.substr(got.size() - 2), "\r\n");

  // The bytes are the CP949 form of the platform's UTF-16 text, exactly.
  wchar_t back[1024] = {0};
  int bn =
      MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, got.data(), static_cast<int>(n), back, 1024);
  ASSERT_GT(bn, 0) << "not CP949";
  EXPECT_EQ(std::wstring(back, static_cast<size_t>(bn)), expected_wide);
}

INSTANTIATE_TEST_SUITE_P(Cp949, ErrorText, ::testing::ValuesIn(Error_Texts),
                         [](const ::testing::TestParamInfo<Error_Text>& i) {
                           return std::string(i.param.label);
                         });

TEST(ErrorText, AnUnknownCodeGivesNoTextAndNoBuffer) {
  char* text = reinterpret_cast<char*>(&text);  // anything but null
  DWORD n = FormatMessageA(System_Form, nullptr, 0x2000FFFF, 0, reinterpret_cast<LPSTR>(&text), 0,
                           nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(text, nullptr);
}

// Inserts given as CP949 texts are placed as those texts, not read as UTF-16.
TEST(ErrorText, InsertsAreTakenAsTheCallersBytes) {
  // "... 0x%1 ... %2 ...": a message number not found in a message file.
  const char* args[] = {"1F2E", "\xC7\xD1\xB1\xDB.dll"};
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, ERROR_MR_MID_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<LPSTR>(&text), 0, reinterpret_cast<va_list*>(const_cast<char**>(args)));
  ASSERT_GT(n, 0u) << "FormatMessageA error " << GetLastError();
  ASSERT_NE(text, nullptr);
  std::string got(text, n);
  LocalFree(text);
  EXPECT_NE(got.find("0x1F2E"), std::string::npos) << got;
  EXPECT_NE(got.find(".dll"), std::string::npos) << got;
}

}  // namespace
