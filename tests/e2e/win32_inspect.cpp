// A Win32 console program, run under the same Wine as the program under test, that prints
// as JSON what Windows itself reports about one of its top-level windows.
//
//   win32_inspect XID [ICON_MODULE]
//
// XID is the X window that Wine made for the top-level window. Printed, once the window's
// thread has answered a message: its class, caption, styles, owner, state, rectangles and
// the work area; its children (class, id, styles, text as Unicode and as ANSI bytes), and
// for a child that shows an icon, which stock icon it shows. With ICON_MODULE (a Windows
// path), also whether the caption shows that module's icon 100 or the default window icon.
//
// Icons of another process cannot be queried under Wine (WM_GETICON does not cross processes
// there), so icons are identified on screen: each candidate is drawn by this program and
// looked for, pixel by pixel, where the window shows its icon.
#include "win32_x11_window.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

enum : int {
    TEXT_CCH = 1024,
    CLASS_CCH = 256,
    PROGRAM_ICON_ID = 100,
    CAPTION_ICON_SEARCH_WIDTH = 48,
    CAPTION_ICON_SEARCH_MARGIN = 8,
    RESPONSE_TIMEOUT_MS = 10000,
};

struct NamedIcon {
    const char* name;
    HICON icon;
};

const uint32_t BLACK = 0x000000;
const uint32_t WHITE = 0xFFFFFF;

struct Pixels {
    int width;
    int height;
    std::vector<uint32_t> rgb;
};

struct IconMatch {
    int differing; // opaque pixels of the icon that differ from the screen at the best place
    int opaque;    // pixels the icon covers whatever the background
};

static std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char byte : text) {
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += char(byte);
        } else if (byte < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += char(byte);
        }
    }
    return quoted + "\"";
}

static std::string HexBytes(const char* bytes, int count) {
    std::string hex;
    for (int i = 0; i < count; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", unsigned(static_cast<unsigned char>(bytes[i])));
        hex += pair;
    }
    return hex;
}

static std::string TextAsUtf8(HWND window) {
    wchar_t wide[TEXT_CCH];
    int length = GetWindowTextW(window, wide, TEXT_CCH);
    char utf8[TEXT_CCH * 3];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, size_t(bytes));
}

// The window's text as the ANSI functions give it, in hexadecimal.
static std::string TextAsAnsiHex(HWND window) {
    char ansi[TEXT_CCH];
    int length = GetWindowTextA(window, ansi, TEXT_CCH);
    return HexBytes(ansi, length);
}

static std::string ClassOf(HWND window) {
    char name[CLASS_CCH];
    int length = GetClassNameA(window, name, CLASS_CCH);
    return std::string(name, size_t(length));
}

static std::string JsonRect(const RECT& rect) {
    char text[80];
    snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", rect.left, rect.top, rect.right,
             rect.bottom);
    return text;
}

// A 32-bit top-down DIB section of `width` x `height` selected into a new memory DC.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    uint32_t* words;
};

static Canvas CreateCanvas(int width, int height) {
    Canvas canvas;
    HDC screen = GetDC(nullptr);
    canvas.dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    canvas.bitmap = CreateDIBSection(canvas.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    canvas.previous = SelectObject(canvas.dc, canvas.bitmap);
    canvas.words = static_cast<uint32_t*>(bits);
    return canvas;
}

// Copies the canvas's pixels out, without the unused top byte, and releases it.
static Pixels FinishCanvas(Canvas& canvas, int width, int height) {
    GdiFlush();
    Pixels pixels = {width, height, {}};
    pixels.rgb.assign(canvas.words, canvas.words + width * height);
    for (uint32_t& pixel : pixels.rgb) {
        pixel &= 0xFFFFFF;
    }
    SelectObject(canvas.dc, canvas.previous);
    DeleteObject(canvas.bitmap);
    DeleteDC(canvas.dc);
    return pixels;
}

static Pixels CaptureScreen(const RECT& rect) {
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    Canvas canvas = CreateCanvas(width, height);
    HDC screen = GetDC(nullptr);
    BitBlt(canvas.dc, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return FinishCanvas(canvas, width, height);
}

static Pixels DrawIconOn(HICON icon, int size, uint32_t background) {
    Canvas canvas = CreateCanvas(size, size);
    for (int i = 0; i < size * size; ++i) {
        canvas.words[i] = background;
    }
    DrawIconEx(canvas.dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    return FinishCanvas(canvas, size, size);
}

// Looks for `icon`, drawn at `size`, anywhere in `shown`. Only the pixels that come out the
// same on black and on white count: the rest show the background through.
static IconMatch FindIcon(const Pixels& shown, HICON icon, int size) {
    Pixels onBlack = DrawIconOn(icon, size, BLACK);
    Pixels onWhite = DrawIconOn(icon, size, WHITE);
    IconMatch best = {size * size + 1, 0};
    for (int i = 0; i < size * size; ++i) {
        best.opaque += onBlack.rgb[i] == onWhite.rgb[i];
    }
    for (int top = 0; top + size <= shown.height; ++top) {
        for (int left = 0; left + size <= shown.width; ++left) {
            int differing = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    uint32_t drawn = onBlack.rgb[y * size + x];
                    bool opaque = drawn == onWhite.rgb[y * size + x];
                    differing += opaque && drawn != shown.rgb[(top + y) * shown.width + left + x];
                }
            }
            if (differing < best.differing) {
                best.differing = differing;
            }
        }
    }
    return best;
}

// Each candidate with how well it matches what `area` of the screen shows.
static std::string JsonIconMatches(const RECT& area, const std::vector<NamedIcon>& candidates,
                                   int size) {
    Pixels shown = CaptureScreen(area);
    std::string json = "{";
    for (size_t i = 0; i < candidates.size(); ++i) {
        IconMatch match = FindIcon(shown, candidates[i].icon, size);
        char entry[160];
        snprintf(entry, sizeof entry, "%s\"%s\": {\"differing\": %d, \"opaque\": %d}",
                 i ? ", " : "", candidates[i].name, match.differing, match.opaque);
        json += entry;
    }
    return json + "}";
}

static std::vector<NamedIcon> StockIcons(void) {
    return {
        {"hand", LoadIconA(nullptr, IDI_HAND)},
        {"question", LoadIconA(nullptr, IDI_QUESTION)},
        {"exclamation", LoadIconA(nullptr, IDI_EXCLAMATION)},
        {"asterisk", LoadIconA(nullptr, IDI_ASTERISK)},
    };
}

// Where the caption draws the window's small icon: its top-left corner.
static RECT CaptionIconArea(HWND window) {
    RECT area;
    GetWindowRect(window, &area);
    area.right = area.left + CAPTION_ICON_SEARCH_WIDTH;
    area.bottom = area.top + GetSystemMetrics(SM_CYCAPTION) + CAPTION_ICON_SEARCH_MARGIN;
    return area;
}

static BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

static std::string JsonChild(HWND child) {
    LONG style = GetWindowLongA(child, GWL_STYLE);
    std::string json = "{\"class\": " + JsonString(ClassOf(child));
    char numbers[160];
    snprintf(numbers, sizeof numbers, ", \"id\": %ld, \"style\": %lu, \"exstyle\": %lu",
             long(GetWindowLongA(child, GWL_ID)), static_cast<unsigned long>(style),
             static_cast<unsigned long>(GetWindowLongA(child, GWL_EXSTYLE)));
    json += numbers;
    json += ", \"text\": " + JsonString(TextAsUtf8(child));
    json += ", \"text_ansi_hex\": " + JsonString(TextAsAnsiHex(child));
    RECT rect;
    GetWindowRect(child, &rect);
    json += ", \"window_rect\": " + JsonRect(rect);
    if (ClassOf(child) == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
        json += ", \"stock_icons\": " +
                JsonIconMatches(rect, StockIcons(), GetSystemMetrics(SM_CXICON));
    }
    return json + "}";
}

static void PrintWindowReport(HWND window, const char* iconModulePath) {
    // Answered only once the window's thread takes messages again.
    DWORD_PTR ignored = 0;
    LRESULT responding =
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, RESPONSE_TIMEOUT_MS, &ignored);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    RECT windowRect;
    GetWindowRect(window, &windowRect);
    RECT clientRect;
    GetClientRect(window, &clientRect);
    RECT workArea;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);

    printf("{\"class\": %s,\n", JsonString(ClassOf(window)).c_str());
    printf(" \"caption\": %s,\n", JsonString(TextAsUtf8(window)).c_str());
    printf(" \"caption_ansi_hex\": %s,\n", JsonString(TextAsAnsiHex(window)).c_str());
    printf(" \"style\": %lu, \"exstyle\": %lu,\n",
           static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
           static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    printf(" \"owner\": %d, \"enabled\": %d, \"visible\": %d, \"foreground\": %d,\n",
           GetWindow(window, GW_OWNER) != nullptr, IsWindowEnabled(window) != 0,
           IsWindowVisible(window) != 0, GetForegroundWindow() == window);
    printf(" \"responding\": %d,\n", responding != 0);
    printf(" \"process_id\": %lu, \"ansi_code_page\": %u,\n", static_cast<unsigned long>(processId),
           GetACP());
    printf(" \"window_rect\": %s, \"client_size\": [%ld, %ld], \"work_area\": %s,\n",
           JsonRect(windowRect).c_str(), clientRect.right, clientRect.bottom,
           JsonRect(workArea).c_str());
    if (iconModulePath) {
        HMODULE module = LoadLibraryExA(iconModulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        std::vector<NamedIcon> candidates = {
            {"program", LoadIconA(module, MAKEINTRESOURCEA(PROGRAM_ICON_ID))},
            {"default", LoadIconA(nullptr, IDI_WINLOGO)},
        };
        printf(" \"program_icon_loaded\": %d,\n", candidates[0].icon != nullptr);
        printf(" \"caption_icons\": %s,\n",
               JsonIconMatches(CaptionIconArea(window), candidates, GetSystemMetrics(SM_CXSMICON))
                   .c_str());
    }
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    printf(" \"children\": [");
    for (size_t i = 0; i < children.size(); ++i) {
        printf("%s\n  %s", i ? "," : "", JsonChild(children[i]).c_str());
    }
    printf("]}\n");
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: win32_inspect XID [ICON_MODULE]\n");
        return 2;
    }
    HWND window = FindWineX11Window("win32_inspect", argv[1]);
    if (!window) {
        return 1;
    }
    PrintWindowReport(window, argc == 3 ? argv[2] : nullptr);
    return 0;
}
