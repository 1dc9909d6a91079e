#pragma once
// The edit the settings and feedback layouts create for their "DRichEdit" elements: the
// toolkit's own edit under the launcher's element name.
#include "platform/skin/UIRichEdit.h"

class DRichEditUI : public CRichEditUI {
 public:
  const char* GetClass() const override { return "DRichEditUI"; }
};
