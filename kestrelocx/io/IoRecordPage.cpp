#include "IoRecordPage.h"

bool CIoRecordPage::SaveAllowed() const {
  if (m_lastReadOk) return true;
  Status(kUnreadSaveRefused);
  Box(kUnreadSaveRefused, L"提示", MB_ICONEXCLAMATION);
  return false;
}
