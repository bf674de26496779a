/*
 * Ties one method to its header and its settings frame. The constructor builds both on the parent,
 * and the destructor cuts their signals and unbinds them before their deferred release. The
 * setters keep the expanded state and the index in step with what the header and frame show.
 */
#include "methods/MethodUI.h"

#include "engine/methods/BatchMethod.h"

TMethodUI::TMethodUI(QWidget* AParent, std::unique_ptr<TBatchMethod> AMethod)
  : Method(std::move(AMethod)), Parent(AParent)
{
  auto header = std::make_unique<TMethodHeaderFrame>(Parent);
  header->hide();
  header->SetMethod(Method.get());
  Frame = CreateMethodFrame(*Method, Parent);
  // The unique_ptr owns the header until the frame exists, so if CreateMethodFrame raises, the
  // header widget is deleted rather than left behind on the parent.
  Header = header.release();
}

TMethodUI::~TMethodUI()
{
  // They outlive the method until the release: unbound and silent, they read nothing.
  if (Header) {
    QObject::disconnect(Header, &TMethodHeaderFrame::OnTitleClick, nullptr, nullptr);
    QObject::disconnect(Header, &TMethodHeaderFrame::OnDelete, nullptr, nullptr);
    QObject::disconnect(Header, &TMethodHeaderFrame::OnChange, nullptr, nullptr);
    QObject::disconnect(Header, &QWidget::customContextMenuRequested, nullptr, nullptr);
    Header->SetMethod(nullptr);
    Header->hide();
    Header->deleteLater();
  }
  if (Frame) {
    QObject::disconnect(Frame, &TMethodFrame::OnChange, nullptr, nullptr);
    Frame->SetMethod(nullptr);
    Frame->hide();
    Frame->deleteLater();
  }
}

void TMethodUI::SetExpanded(bool Flag)
{
  Expanded = Flag;
  Header->SetExpanded(Flag);
  Frame->setVisible(Flag);
}

void TMethodUI::SetIndex(int32_t AIndex)
{
  Index = AIndex;
  Header->SetIndex(AIndex);
}

void TMethodUI::ApplyColorMode()
{
  Frame->ApplyColorMode();
}
