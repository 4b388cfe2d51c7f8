// Pictures taken here, without a host side: on Windows, where the check kit
// runs the cases in Windows Terminal, whose screen the console API cannot
// read back (the console behind it is a pseudo console; what the player sees
// is the terminal's own drawing). The window is found by its title (the
// kit's runner gives every case's tab a title of its own), else it is the
// console window, else the window in front; it is copied from the screen, or
// drawn into a bitmap by PrintWindow (which also draws a window that
// composes its content with DirectX, as the terminal does), and saved
// as a BMP of 256 colours (3 bits of red and of green, 2 of blue), run-length
// encoded: a window of text is mostly runs of one colour, so it stays small.
#include "driver.h"

std::string picture_folder;  // set by --pictures: take pictures here
std::string picture_title;   // the title of the window to take

static HWND found_window;

static BOOL CALLBACK match_title(HWND window, LPARAM)
{
    char title[512] = "";
    if (IsWindowVisible(window) && GetWindowTextA(window, title, sizeof title) > 0 &&
        strstr(title, picture_title.c_str())) {
        found_window = window;
        return FALSE;
    }
    return TRUE;
}

static HWND picture_window()
{
    found_window = nullptr;
    if (!picture_title.empty())
        EnumWindows(match_title, 0);
    if (found_window)
        return found_window;
    HWND console = GetConsoleWindow();
    char name[64] = "";
    if (console && IsWindowVisible(console) && GetClassNameA(console, name, sizeof name) &&
        strcmp(name, "ConsoleWindowClass") == 0)
        return console;
    return GetForegroundWindow();
}

// One row of 8-bit colour indexes, run-length encoded (runs of 1 to 255
// pixels as count and index), then the row's end (0, 0).
static void encode_row(const unsigned char* row, int width, std::string& out)
{
    for (int x = 0; x < width;) {
        int run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x])
            run++;
        out += static_cast<char>(run);
        out += static_cast<char>(row[x]);
        x += run;
    }
    out += '\0';
    out += '\0';
}

static void put_le(std::string& out, unsigned long value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The pixels (32 bits each, top row first) as a run-length encoded 8-bit BMP.
static std::string bmp_rle8(const unsigned char* pixels, int width, int height)
{
    std::string data;
    std::vector<unsigned char> row(width);
    for (int y = height - 1; y >= 0; y--) {  // a BMP's rows go bottom up
        const unsigned char* p = pixels + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; x++) {
            unsigned blue = p[4 * x], green = p[4 * x + 1], red = p[4 * x + 2];
            row[x] = static_cast<unsigned char>((red >> 5) << 5 | (green >> 5) << 2 | blue >> 6);
        }
        encode_row(row.data(), width, data);
    }
    data += '\0';
    data += '\1';  // the bitmap's end
    std::string header;
    const unsigned long offset = 14 + 40 + 256 * 4;
    header += "BM";
    put_le(header, offset + data.size(), 4);
    put_le(header, 0, 4);
    put_le(header, offset, 4);
    put_le(header, 40, 4);  // BITMAPINFOHEADER
    put_le(header, static_cast<unsigned long>(width), 4);
    put_le(header, static_cast<unsigned long>(height), 4);
    put_le(header, 1, 2);
    put_le(header, 8, 2);
    put_le(header, BI_RLE8, 4);
    put_le(header, data.size(), 4);
    put_le(header, 3780, 4);  // 96 dots per inch
    put_le(header, 3780, 4);
    put_le(header, 256, 4);
    put_le(header, 0, 4);
    for (unsigned i = 0; i < 256; i++) {
        unsigned red = (i >> 5) & 7, green = (i >> 2) & 7, blue = i & 3;
        put_le(header, blue * 255 / 3 | (green * 255 / 7) << 8 | (red * 255 / 7) << 16, 4);
    }
    return header + data;
}

static bool of_one_colour(const unsigned* pixels, int count)
{
    for (int i = 1; i < count; i++)
        if ((pixels[i] ^ pixels[0]) & 0xFFFFFF)
            return false;
    return true;
}

bool local_picture(const std::string& name, std::string& why)
{
    HWND window = picture_window();
    RECT r;
    if (!window || !GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) {
        why = "no picture: no window to take";
        return false;
    }
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool drawn = false;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The window in front is copied from the screen, which shows what the
        // person sees; one behind others is asked to draw itself. A picture
        // of one colour (a window that drew nothing, as Wine's console does
        // when asked) is taken again the other way.
        const UINT render_full_content = 2;  // PW_RENDERFULLCONTENT
        bool in_front = GetForegroundWindow() == window;
        for (int way = 0; way < 2 && !drawn; way++) {
            bool from_screen = (way == 0) == in_front;
            drawn = from_screen
                        ? BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY)
                        : PrintWindow(window, memory, render_full_content);
            GdiFlush();
            drawn = drawn && !of_one_colour(static_cast<unsigned*>(bits), width * height);
        }
        if (drawn) {
            std::string bytes = bmp_rle8(static_cast<unsigned char*>(bits), width, height);
            std::string path = picture_folder + name + ".bmp";
            FILE* f = fopen(path.c_str(), "wb");
            drawn = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (f)
                fclose(f);
            if (drawn)
                fprintf(result, "  picture %s: %dx%d, %lu bytes\n", path.c_str(), width, height,
                        (unsigned long)bytes.size());
        }
        SelectObject(memory, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!drawn)
        why = "no picture: the window could not be drawn, or drew one colour only";
    return drawn;
}
