/*
 * Lets a page save only after its last read succeeded, otherwise refusing.
 */
#include "IoRecordPage.h"

bool CIoRecordPage::SaveAllowed() const {
  if (m_lastReadOk) return true;
  RefuseUnreadSave();
  return false;
}

void CIoRecordPage::RefuseUnreadSave() const {
  Status(kUnreadSaveRefused);
  Box(kUnreadSaveRefused, L"提示", MB_ICONEXCLAMATION);
}
