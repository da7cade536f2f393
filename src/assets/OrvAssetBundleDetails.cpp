/*
 * Compares and prints a bundle's hash and dependency list, either of which may be absent.
 */
#include "assets/OrvAssetBundleDetails.h"

bool OrvAssetBundleDetails::Equals(const OrvAssetBundleDetails* other) const {
  if (!other) return false;
  if (m_AssetBundleHash != other->m_AssetBundleHash) return false;
  // An absent list equals nothing, not even another absent one, whereas two absent hashes pass the
  // check above.
  if (!m_Dependencies || !other->m_Dependencies) return false;
  return *m_Dependencies == *other->m_Dependencies;
}

std::string OrvAssetBundleDetails::ToString() const {
  std::string text = "{ABHash:" + m_AssetBundleHash.value_or("") + ", Dependencies:[";
  if (m_Dependencies) {
    for (std::size_t i = 0; i < m_Dependencies->size(); ++i) {
      if (i) text += ',';
      text += (*m_Dependencies)[i];
    }
  }
  text += "]}";
  return text;
}
