// Owning wrappers of GDI and GDI+ objects.
#pragma once

#include <windows.h>

#include <utility>

namespace ui {

// An owned GDI object (brush, pen, font, bitmap, region) deleted with DeleteObject.
template <typename H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H h) : m_h(h) {}
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  GdiObject(GdiObject&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
  GdiObject& operator=(GdiObject&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.m_h, nullptr));
    return *this;
  }
  ~GdiObject() { Reset(); }

  void Reset(H h = nullptr) {
    if (m_h) ::DeleteObject(m_h);
    m_h = h;
  }
  H Release() { return std::exchange(m_h, nullptr); }
  H Get() const { return m_h; }
  operator H() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }

 private:
  H m_h = nullptr;
};

using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Font = GdiObject<HFONT>;
using Bitmap = GdiObject<HBITMAP>;
using Region = GdiObject<HRGN>;

inline Brush SolidBrush(COLORREF c) { return Brush(::CreateSolidBrush(c)); }

// An owned icon or cursor loaded from resources (DestroyIcon).
class Icon {
 public:
  Icon() = default;
  explicit Icon(HICON h) : m_h(h) {}
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;
  Icon(Icon&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
  Icon& operator=(Icon&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.m_h, nullptr));
    return *this;
  }
  ~Icon() { Reset(); }
  void Reset(HICON h = nullptr) {
    if (m_h) ::DestroyIcon(m_h);
    m_h = h;
  }
  HICON Get() const { return m_h; }
  operator HICON() const { return m_h; }
  // Icon `id` of the calling module at size cx x cy (0 = default size).
  static Icon Load(UINT id, int cx = 0, int cy = 0);

 private:
  HICON m_h = nullptr;
};

// Selects an object into a device context for the life of the guard.
class SelectObjectGuard {
 public:
  SelectObjectGuard(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(obj ? ::SelectObject(dc, obj) : nullptr) {}
  ~SelectObjectGuard() {
    if (m_old) ::SelectObject(m_dc, m_old);
  }
  SelectObjectGuard(const SelectObjectGuard&) = delete;
  SelectObjectGuard& operator=(const SelectObjectGuard&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// BeginPaint / EndPaint.
class PaintDC {
 public:
  explicit PaintDC(HWND hwnd) : m_hwnd(hwnd) { m_dc = ::BeginPaint(hwnd, &m_ps); }
  ~PaintDC() { ::EndPaint(m_hwnd, &m_ps); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  operator HDC() const { return m_dc; }
  const PAINTSTRUCT& ps() const { return m_ps; }

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_ps{};
  HDC m_dc;
};

// GetDC / ReleaseDC.
class ClientDC {
 public:
  explicit ClientDC(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetDC(hwnd)) {}
  ~ClientDC() {
    if (m_dc) ::ReleaseDC(m_hwnd, m_dc);
  }
  ClientDC(const ClientDC&) = delete;
  ClientDC& operator=(const ClientDC&) = delete;
  operator HDC() const { return m_dc; }

 private:
  HWND m_hwnd;
  HDC m_dc;
};

// A memory device context compatible with `ref`, optionally with its own
// bitmap of cx x cy selected into it.
class MemoryDC {
 public:
  explicit MemoryDC(HDC ref, int cx = 0, int cy = 0);
  ~MemoryDC();
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  operator HDC() const { return m_dc; }
  HDC Get() const { return m_dc; }
  // Selects an outside bitmap (not owned); returns false when `bmp` is null.
  bool SelectBitmap(HBITMAP bmp);

 private:
  HDC m_dc;
  Bitmap m_own;
  HGDIOBJ m_oldBitmap = nullptr;
};

// GDI+ start-up and shut-down. GDI+ objects must be destroyed while a
// session is alive.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return m_ok; }

 private:
  ULONG_PTR m_token = 0;
  bool m_ok = false;
};

}  // namespace ui
