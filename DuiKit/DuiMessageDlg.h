#pragma once
// The skinned message box: a main text over a detail text, up to three buttons and a close
// button, in the shape a program gives it. ShowMessageBox runs one modally over a parent and
// answers the button chosen. Every shape keeps one scheme of button styles, one text block
// centred in the text area and one reply posted to an owner window. A text taller than the
// area makes the box taller, up to the work area; past that the main text shows its first
// lines and how many more (FitBoxText).
#include <optional>
#include <string>

#include "DuiKit/DuiBaseDlg.h"

class CButtonUI;
class CLabelUI;

class DuiMessageDlg : public DuiBaseDlg {
 public:
  // What a program makes of the box.
  struct Shape {
    const char* layout;   // in the program's skin package; a text that outlives the box
    int rowSpan;          // the button row's width plus one gap, to centre the buttons
    bool fullWidthBlock;  // both texts take the whole width of the area
    int iconId;           // the window icon's resource id; 0: none
    bool replies;         // a click posts the reply SetReply asked for
  };

  DuiMessageDlg(const char* content, const char* detail, const Shape& shape);
  ~DuiMessageDlg() override;

  // Button index 0..2 (another index is ignored). Style 0 hides the button, 1 is OK, 2 cancel,
  // 3 a text button with the caption, any other value the given images and the caption when
  // not empty. Takes effect at the next LayoutButtons.
  void SetButton(int index, int style, const char* caption, const char* normalImage,
                 const char* hoverImage);
  void SetContent(const char* text);
  // A click posts (message, replyId, code) to the window when both are set and the shape
  // replies.
  void SetReply(HWND window, UINT message, UINT_PTR replyId);
  void SetCloseButtonVisible(bool visible);
  // Delete the object after its window is gone.
  void SetAutoDelete(bool autoDelete);
  // Applies the buttons and texts to the window's controls and lays them out.
  void LayoutButtons();

  // The text area (the text box's coordinates), taken from LabelContent at creation; a box
  // grown for its text has it taller by as much.
  const RECT& GetTextArea() const { return m_rcTextArea; }

 protected:
  std::string GetSkinFile() override { return m_shape.layout; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;
  // Escape answers as the close button does: it must never confirm, and a question's OK is
  // Button1, whose code the toolkit's Escape would give.
  KeyPolicy GetKeyPolicy() const override { return {KeyAction::kWindow}; }
  bool OnPolicyKey(PolicyKey key) override;

  // The user chose: 0 the close button (or Escape), 1..3 a button. The box replies and closes
  // with the code.
  virtual void Answer(int code);
  void PostReply(int code);

 private:
  void ApplyStyle(int index);
  // Sets the text area's height, moving the buttons and the window's bottom with it.
  void SetTextAreaHeight(LONG height);

  std::string m_sContent;
  std::string m_sDetail;
  int m_nStyles[3] = {0, 0, 0};
  std::string m_sTexts[3];
  std::string m_sNormalImages[3];
  std::string m_sHoverImages[3];
  HWND m_hReplyWnd = nullptr;
  UINT m_uReplyMsg = 0;
  UINT_PTR m_nReplyId = 0;
  bool m_bAutoDelete = false;
  CButtonUI* m_pButtonClose = nullptr;
  CButtonUI* m_pButtons[3] = {nullptr, nullptr, nullptr};
  CLabelUI* m_pLabelContent = nullptr;
  CLabelUI* m_pLabelDetail = nullptr;
  RECT m_rcTextArea = {0, 0, 0, 0};
  LONG m_nLaidAreaHeight = 0;  // the layout's own
  CControlUI* m_pTextBox = nullptr;
  std::optional<bool> m_closeVisible;  // asked for before the window existed
  Shape m_shape;
};

// Creates the box with the title "提示" over the parent (its owner, disabled meanwhile),
// centres it there (without a parent: on the primary work area), inside the work area's height,
// and runs it modally; answers its close code, 0 when the window could not be created.
int ShowModalCentered(HWND parent, DuiMessageDlg& box);
// A modal box of the shape with the two texts and the three button styles: 0 closed, 1..3 the
// button.
int ShowMessageBox(HWND parent, const DuiMessageDlg::Shape& shape, const char* content,
                   const char* detail, int style1, int style2, int style3);
