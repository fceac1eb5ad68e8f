/*
 * Window-free helpers of the maintenance page. Upgrade result codes become message texts, and an
 * export time becomes a file name and path. Wide paths are converted into bounded ANSI buffers for
 * the library, and a firmware file is routed by model, size and extension. A small state machine
 * counts the label clicks that unmask the MAC text, and it needs the clicks in their order.
 */
#include "MaintainRules.h"

#include <cwchar>

#include "TextHelpers.h"

std::wstring UpgradeResultMessage(int result) {
  static const wchar_t* const kMessages[] = {
      nullptr,
      L"升级失败！\r\n\r\n系统繁忙, 不能升级, 请重试！\r\n\r\n",
      L"升级失败！\r\n\r\n升级数据校验错误！\r\n\r\n",
      L"升级失败！\r\n\r\n没有找到SD卡, 请插入SD卡再升级！\r\n\r\n",
      L"升级失败！\r\n\r\n系统内存不够！\r\n\r\n",
      L"升级失败！\r\n\r\n硬件版本不匹配，无法升级！\r\n\r\n",
      L"升级失败！\r\n\r\n升级文件大小不能超过30MB！\r\n\r\n",
      L"升级失败！\r\n\r\n升级文件异常，请确认文件是否正确！(.bin)\r\n\r\n",
      L"升级失败！\r\n\r\n读取文件异常，请确认文件是否存在和操作权限！\r\n\r\n",
      L"升级失败！\r\n\r\n安装文件不匹配，不是我们的安装包!\r\n\r\n",
      L"升级失败！\r\n\r\n安装文件版本过低，低于现在使用的版本!\r\n\r\n",
      L"升级失败！",
  };
  if (result < 0) return L"升级失败！\r\n\r\n请检查网络并重试！\r\n\r\n";
  // The table has twelve entries, 0 to 11: result 11 gives the bare failure text, and entry 0 is
  // never read because result 0 returns an empty text here.
  if (result == 0 || result >= static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0]))) return std::wstring();
  return kMessages[result];
}

std::wstring ExportFileName(const std::tm& local) {
  wchar_t name[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  swprintf(name, 64, L"%04d%02d%02d%02d%02d%02d.xml", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

std::wstring ExportFilePath(const std::wstring& folder, const std::tm& local) {
  return folder + L"\\" + ExportFileName(local);
}

bool ConfigFilePath(const std::wstring& path, std::string& ansi) {
  // The one byte beyond the limit holds the terminator.
  char buffer[kMaxConfigPathBytes + 1];
  if (path.empty() || !WideToAnsi(buffer, sizeof(buffer), path)) return false;
  ansi = buffer;
  return true;
}

bool FirmwareFilePath(const std::wstring& path, std::string& ansi) {
  char buffer[kMaxFirmwarePathBytes + 1];
  if (path.empty() || !WideToAnsi(buffer, sizeof(buffer), path)) return false;
  ansi = buffer;
  return true;
}

UpgradeRoute RouteUpgrade(const std::string& model, const std::wstring& path, uint64_t size) {
  if (model == "R9040D") {
    // For this model the size decides first: a file under the limit goes as an ISP image whatever
    // its extension.
    if (size < kIspImageLimit) return UpgradeRoute::Isp;
    // The extension is searched for anywhere in the path and case-sensitively, so a name holding
    // .img in the middle also passes.
    return path.find(L".img") != std::wstring::npos ? UpgradeRoute::Ordinary : UpgradeRoute::WrongFile;
  }
  if (model == "R9040" || model == "R9040A" || model == "R9060D" || model == "R9040MD")
    return path.find(L".bin") != std::wstring::npos ? UpgradeRoute::Ordinary : UpgradeRoute::WrongFile;
  return UpgradeRoute::Ordinary;
}

std::wstring ShownModel(const std::wstring& model) { return model == L"R9060D" ? L"R9040MD" : model; }

std::wstring MaskedMac(const std::wstring& mac) {
  std::wstring out = mac;
  for (size_t i : {3, 4, 15, 16})
    if (i < out.size()) out[i] = L'F';
  return out;
}

bool MacRevealSequence::Click(Label label) {
  if (label == Mac) {
    // Example: Model, Hardware, Software and Algorithm take the state from 0 to 4, and Mac then
    // returns true; Mac at any other state returns false, and every Mac click resets the state to
    // 0.
    const bool complete = m_state == 4;
    m_state = 0;
    return complete;
  }
  // The next label in order advances; the first label always starts anew.
  if (m_state < 4 && static_cast<int>(label) == m_state)
    ++m_state;
  else
    m_state = label == Model ? 1 : 0;
  return false;
}
