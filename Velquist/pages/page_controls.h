// Small helpers that put the pages' standard controls at their design
// places. Every control gets its design name as objectName, so handlers,
// the restore step and tests find it by that name.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace velquist {

template <class W>
W* PlaceControl(QWidget* parent, const char* name, const QRect& r) {
  W* w = new W(parent);
  w->setObjectName(QString::fromUtf8(name));
  w->setGeometry(r);
  return w;
}

template <class W>
W* PlaceControl(QWidget* parent, const char* name, const QString& text, const QRect& r) {
  W* w = PlaceControl<W>(parent, name, r);
  w->setText(text);
  return w;
}

// A caption label ending at the left edge of the control it names.
inline QLabel* PlaceCaption(QWidget* parent, const QString& text, const QRect& control,
                            int width = 110) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setGeometry(control.left() - width - 2, control.top(), width, control.height());
  return l;
}

}  // namespace velquist
