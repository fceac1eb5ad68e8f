// Owning wrappers of COM objects, BSTRs and VARIANTs.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace ui {

// Holds at most one counted reference: constructing from a raw pointer or copying calls AddRef,
// Reset and destruction call Release, and moving hands the reference over without touching the
// count.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Because this adds a reference, a pointer that arrives already holding one (as from an out
  // parameter) belongs in Attach or Put instead, or the object keeps one count too many.
  ComPtr(T* p) : m_p(p) {  // NOLINT: adopts with AddRef like a smart pointer of COM
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
  ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  ComPtr& operator=(const ComPtr& o) {
    // The temporary takes its reference before its destructor releases the old pointer, so
    // assigning a pointer to itself or to the same object never drops the count to zero midway.
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    // The member is nulled before Release runs, so anything reached from a final Release sees an
    // empty pointer rather than a dangling one.
    if (m_p) std::exchange(m_p, nullptr)->Release();
  }
  void Swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }
  // Takes over a reference without AddRef.
  void Attach(T* p) {
    Reset();
    m_p = p;
  }
  // The caller takes over the reference and must Release it.
  T* Detach() { return std::exchange(m_p, nullptr); }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Address for an out parameter; releases what is held first.
  T** Put() {
    Reset();
    return &m_p;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  template <typename U>
  HRESULT As(ComPtr<U>& out) const {
    if (!m_p) return E_POINTER;
    // PutVoid releases what `out` held before the query runs; by the COM rules a failed query
    // leaves it null.
    return m_p->QueryInterface(__uuidof(U), out.PutVoid());
  }
  HRESULT QueryFrom(IUnknown* unk, REFIID iid) {
    if (!unk) return E_POINTER;
    return unk->QueryInterface(iid, PutVoid());
  }

 private:
  T* m_p = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  // A null `s` stays a null BSTR, which BstrLength and str() read as the empty text.
  explicit Bstr(const wchar_t* s) : m_b(s ? ::SysAllocString(s) : nullptr) {}
  explicit Bstr(const std::wstring& s) : m_b(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& o) noexcept : m_b(std::exchange(o.m_b, nullptr)) {}
  Bstr& operator=(Bstr&& o) noexcept {
    if (this != &o) {
      Reset();
      m_b = std::exchange(o.m_b, nullptr);
    }
    return *this;
  }
  ~Bstr() { Reset(); }
  void Reset() {
    if (m_b) ::SysFreeString(std::exchange(m_b, nullptr));
  }
  BSTR Get() const { return m_b; }
  BSTR* Put() {
    Reset();
    return &m_b;
  }
  BSTR Detach() { return std::exchange(m_b, nullptr); }
  // SysStringLen gives the stored length, so embedded nulls survive the conversion.
  std::wstring str() const { return m_b ? std::wstring(m_b, ::SysStringLen(m_b)) : std::wstring(); }

 private:
  BSTR m_b = nullptr;
};

// Length of a BSTR that may be null.
inline UINT BstrLength(BSTR b) { return b ? ::SysStringLen(b) : 0; }
// A BSTR as std::wstring (null gives the empty text).
inline std::wstring BstrToString(BSTR b) { return b ? std::wstring(b, ::SysStringLen(b)) : std::wstring(); }

class Variant : public VARIANT {
 public:
  // Starts as VT_EMPTY, so the destructor's VariantClear has nothing to free when no value was
  // ever set.
  Variant() { ::VariantInit(this); }
  explicit Variant(long v) {
    ::VariantInit(this);
    vt = VT_I4;
    lVal = v;
  }
  explicit Variant(const wchar_t* s) {
    ::VariantInit(this);
    vt = VT_BSTR;
    bstrVal = ::SysAllocString(s);
  }
  explicit Variant(const std::wstring& s) {
    ::VariantInit(this);
    vt = VT_BSTR;
    bstrVal = ::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  }
  Variant(const Variant& o) {
    ::VariantInit(this);
    ::VariantCopy(this, const_cast<Variant*>(&o));
  }
  Variant& operator=(const Variant& o) {
    // VariantCopy clears what this held before copying, so the old BSTR or interface is freed.
    if (this != &o) ::VariantCopy(this, const_cast<Variant*>(&o));
    return *this;
  }
  ~Variant() { ::VariantClear(this); }
  void Clear() { ::VariantClear(this); }
  // Clears the old value first so that a call filling the VARIANT does not overwrite, and leak,
  // what it held.
  VARIANT* Put() {
    ::VariantClear(this);
    return this;
  }
};

// OleInitialize / OleUninitialize for the life of the object.
class OleInit {
 public:
  OleInit() : m_hr(::OleInitialize(nullptr)) {}
  ~OleInit() {
    // SUCCEEDED also covers S_FALSE (OLE already initialized on this thread), which still has to
    // be balanced; a failed call is not.
    if (SUCCEEDED(m_hr)) ::OleUninitialize();
  }
  OleInit(const OleInit&) = delete;
  OleInit& operator=(const OleInit&) = delete;
  HRESULT hr() const { return m_hr; }

 private:
  HRESULT m_hr;
};

// Text form of a GUID with braces.
std::wstring GuidToString(REFGUID guid);

}  // namespace ui
