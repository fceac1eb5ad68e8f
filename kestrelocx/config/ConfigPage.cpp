#include "ConfigPage.h"

#include <cstring>

#include "ShellHelpers.h"

const wchar_t kUnreadSaveRefused[] = L"未能读取设备参数，请重新进入本页后再保存！";

CConfigPage::CConfigPage(UINT templateId, Hook hook) : ui::Page(templateId, hook) {}

bool CConfigPage::ModelIs(const char* code) const {
  const size_t n = strnlen(m_DeviceInfo.modelName, sizeof(m_DeviceInfo.modelName));
  return code && std::strlen(code) == n && std::memcmp(code, m_DeviceInfo.modelName, n) == 0;
}

bool CConfigPage::CheckReadBeforeSave() {
  if (m_bRead) return true;
  Status(kUnreadSaveRefused);
  Box(kUnreadSaveRefused, L"提示", MB_ICONEXCLAMATION);
  return false;
}

void CConfigPage::ColorButtons(std::initializer_list<int> ids) {
  for (int id : ids) {
    auto button = std::make_unique<ui::ColorButton>();
    if (!button->SubclassDlgItem(id, m_hWnd)) continue;
    SetButtonColors(*button);
    m_buttons.push_back(std::move(button));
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
