/*
 * Turns an in-package entry into a manifest entry of its own by copying its four fields, fixing
 * the type to ORIGINAL and storing the caller's status unchanged.
 */
#include "update/OrvDownloadFileInfo.h"

OrvDownloadFileInfo OrvDownloadFileInfo::CreateWithInPackageFileInfo(const OrvInPackageFileInfo& inPackageFileInfo,
                                                                     std::int32_t status) {
  OrvDownloadFileInfo info;
  info.File = inPackageFileInfo.File;
  info.Hash = inPackageFileInfo.Hash;
  info.Size = inPackageFileInfo.Size;
  info.SHA256 = inPackageFileInfo.SHA256;
  info.Type = static_cast<std::int32_t>(OrvDownloadFileType::ORIGINAL);
  info.Status = status;
  return info;
}
