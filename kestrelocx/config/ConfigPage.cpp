/*
 * The shared part of every configuration page: the model test, the reset on a new connection, the
 * checks a save runs before it builds anything, the coloured buttons and plain group boxes, and
 * the status line and message box where every outcome goes. Each refusal shows its text in both
 * the status line and a box.
 */
#include "ConfigPage.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "ShellHelpers.h"

const wchar_t kUnreadSaveRefused[] = L"未能读取设备参数，请重新进入本页后再保存！";

CConfigPage::CConfigPage(UINT templateId, Hook hook) : ui::Page(templateId, hook) {}

bool CConfigPage::ModelIs(const char* code) const {
  // strnlen keeps the read inside the field, so a name that fills it with no terminating zero
  // still compares; a null code gives false, and "R9040" does not match a model "R9040D" because
  // the lengths differ.
  const size_t n = strnlen(m_DeviceInfo.modelName, sizeof(m_DeviceInfo.modelName));
  return code && std::strlen(code) == n && std::memcmp(code, m_DeviceInfo.modelName, n) == 0;
}

void CConfigPage::ResetForNewConnection() {
  m_bRead = false;
  // What a read filled shows nothing of the camera before, also where the
  // next camera's read fails.
  EmptyShown();
  // Zeroing the record also makes Handle give 0 until a record is handed over again.
  m_DeviceInfo = CURRENT_DEVICE_INFO{};
}

void CConfigPage::EmptyControls(std::initializer_list<int> ids) const {
  // A page that was never shown has no window yet, so there is nothing to empty.
  if (!m_hWnd) return;
  for (int id : ids) EmptyControl(id);
}

bool CConfigPage::CheckReadBeforeSave() { return CheckReadBeforeSave(m_bRead); }

bool CConfigPage::CheckReadBeforeSave(bool read) {
  if (read) return true;
  Status(kUnreadSaveRefused);
  Box(kUnreadSaveRefused, L"提示", MB_ICONEXCLAMATION);
  return false;
}

bool CConfigPage::CheckTextsStorable(std::initializer_list<const std::wstring*> texts) {
  for (const std::wstring* text : texts) {
    // Stops at the first text with no ANSI form, so only one message is shown; an empty list
    // passes.
    if (HasAnsiForm(*text)) continue;
    Status(kTextWithoutAnsiForm);
    Box(kTextWithoutAnsiForm, L"提示", MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

void CConfigPage::NoteShown(std::initializer_list<int> ids) {
  for (int id : ids) NoteShown(id);
}

void CConfigPage::ColorButtons(std::initializer_list<int> ids) {
  for (int id : ids) {
    auto button = std::make_unique<ui::ColorButton>();
    // An id the page lacks is skipped and no button is kept for it; the vector owns each bound
    // button, so its subclass lasts as long as the page.
    if (!button->SubclassDlgItem(id, m_hWnd)) continue;
    SetButtonColors(*button);
    m_buttons.push_back(std::move(button));
  }
}

namespace {

// A group box leaves its inside to be erased with its class brush: the page
// background is put there instead.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR brush) {
  if (msg == WM_ERASEBKGND) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    ::FillRect(reinterpret_cast<HDC>(wp), &rc, reinterpret_cast<HBRUSH>(brush));
    // Returning TRUE reports the background as erased, so the class brush does not paint over it.
    return TRUE;
  }
  // The subclass, id 1, removes itself as the window goes away.
  if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, GroupBoxProc, 1);
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

void CConfigPage::PlainGroupBoxes() const {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    ::GetClassNameW(child, cls, 16);
    // Only direct children are checked; BS_TYPEMASK isolates the button type, because BS_GROUPBOX
    // is one value among the types and not a flag.
    if (_wcsicmp(cls, L"Button") == 0 && (::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
      ::SetWindowSubclass(child, GroupBoxProc, 1, reinterpret_cast<DWORD_PTR>(m_brushBk.Get()));
  }
}

void CConfigPage::Status(const std::wstring& text) const { CStatusSender::GetInstance().SendStatusText(text); }

int CConfigPage::Box(const std::wstring& text, const wchar_t* caption, UINT type) const {
  return MessageBox(text, caption, type);
}

void CConfigPage::Report(bool ok, const SaveOutcome& texts) const {
  if (ok) {
    Status(texts.okStatus);
    Box(texts.okBox, L"提示", MB_OK);
  } else {
    Status(texts.failStatus);
    Box(texts.failBox, texts.failCaption, texts.failIcon);
  }
}
