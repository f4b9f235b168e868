// The contract picker: a small window of its own (non-modal, owned by the
// main window) where contracts are picked by exchange and product. It knows
// nothing of its opener: every batch of checked codes goes as one ","-joined
// GBK text to the feedback sink as event 8001; ContractPickerHost routes it
// to the edit box of the button that opened the picker.
//
// Everything runs on the GUI thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class TabGroup;

namespace velquist {

class FeedbackSink;
class OstrevinBridge;

constexpr int kPickerResultEvent = 8001;

class ContractPicker : public QWidget {
 public:
  static constexpr int kWidth = 530;
  static constexpr int kHeight = 301;

  struct Deps {
    OstrevinBridge* bridge = nullptr;
    FeedbackSink* sink = nullptr;
    std::function<bool()> includeOptions;
    // Makes TabGroup 401's object (a do-nothing stand-in without the
    // component library) and returns it; null: no exchange tabs.
    std::function<TabGroup*()> createTabGroup;
  };

  // Builds the window and runs OnPickerCreated; shows nothing.
  ContractPicker(QWidget* owner, Deps deps);

  QWidget* titleBar;            // 标题栏
  QLabel* caption;              // 透明标签_窗口标题
  QToolButton* titleClose;      // 关闭 (picture button)
  QFrame* body;                 // 图片框1
  QFrame* tabHost;              // 外形框1, parent of TabGroup 401
  QListWidget* products;        // 列表框_品种
  QListWidget* contracts;       // 选择列表框_合约
  QPushButton* addButton;       // 按钮_合约选择
  QPushButton* closeButton;     // 按钮_关闭

  TabGroup* Tabs() const { return tabs_; }
  int CheckedCount() const { return checkedCount_; }

  void OnPickerExchangeTab(int item);
  void OnPickerProductSelected();
  void OnPickerCheckChanged();
  void OnPickerAddClicked();

  // The code of an item text: after the first "[" up to the last character.
  static QString ItemCode(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OnPickerCreated();

  Deps d_;
  TabGroup* tabs_ = nullptr;
  int checkedCount_ = 0;  // PickerCheckedCount
  bool filling_ = false;
};

// Opens the picker for an opener button and applies its answers.
class ContractPickerHost {
 public:
  struct Deps {
    QWidget* owner = nullptr;
    ContractPicker::Deps picker;
    // The edit box that belongs to an opener button (null: none).
    std::function<QLineEdit*(QWidget* opener)> boxOf;
  };
  explicit ContractPickerHost(Deps deps) : d_(std::move(deps)) {}

  // Remembers the opener (PickerOpener); creates the picker the first time,
  // shows it.
  void Open(QWidget* opener);
  // Event 8001: the picked codes (GBK, ","-joined) join the opener's box,
  // whole codes, each once. Neither saved nor sent.
  void OnPickerResult(const QByteArray& gbkCodes);

  ContractPicker* Picker() const { return picker_; }
  QWidget* Opener() const { return opener_; }

 private:
  Deps d_;
  QPointer<ContractPicker> picker_;
  QPointer<QWidget> opener_;
};

}  // namespace velquist
