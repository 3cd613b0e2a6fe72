#include "thistorytable.h"

#include "thistoryurl.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

void Ui_Thistorytable::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("Thistorytable"));
    dialog->resize(400, 300);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tablehistoryWidget = new QTableWidget(dialog);
    tablehistoryWidget->setObjectName(QStringLiteral("tablehistoryWidget"));
    tablehistoryWidget->setStyleSheet(QStringLiteral(
        "alternate-background-color: qconicalgradient(cx:0.5, cy:0.5, angle:0, stop:0 rgba(255, 255, 255, 255), "
        "stop:0.373979 rgba(255, 255, 255, 255), stop:0.373991 rgba(33, 30, 255, 255), stop:0.624018 rgba(33, 30, "
        "255, 255), stop:0.624043 rgba(255, 0, 0, 255), stop:1 rgba(255, 0, 0, 255));"));
    verticalLayout->addWidget(tablehistoryWidget);
    QMetaObject::connectSlotsByName(dialog);
}

Thistorytable::Thistorytable(QWidget *parent)
    : QDialog(parent)
    , form(new Ui_Thistorytable)
{
    form->setupUi(this);
}

Thistorytable::~Thistorytable()
{
    delete form;
}

void Thistorytable::inidata()
{
    setWindowOpacity(1.0);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    QTableWidget *table = form->tablehistoryWidget;
    table->setColumnCount(2);
    table->setRowCount(10);
    table->setColumnWidth(0, 350);
    table->setColumnWidth(1, 150);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setMouseTracking(true);
    table->setStyleSheet(QStringLiteral("selection-background-color:pink"));
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(table, &QTableWidget::cellEntered, this, &Thistorytable::mycellEntered);
}

void Thistorytable::textedit(QString text)
{
    hide();
    setGeometry(popupLeft, 70, popupWidth, 320);
    QTableWidget *table = form->tablehistoryWidget;
    table->setColumnWidth(0, popupWidth - 170);
    table->setColumnWidth(1, 150);
    table->setRowCount(0);
    table->setRowCount(10);
    shownRows = 0;
    if (text.isEmpty() || !history)
        return;
    for (const Thistoryurl *entry : history->entries) {
        if (shownRows >= 9)
            break;
        if (!entry->url.contains(text))
            continue;
        table->setItem(shownRows, 0, new QTableWidgetItem(entry->url));
        table->setItem(shownRows, 1, new QTableWidgetItem(QString()));
        ++shownRows;
    }
    if (shownRows > 0)
        show();
}

void Thistorytable::saveurltohistory(QString url, QString name)
{
    if (history)
        history->addurltolist(url, name);
}

void Thistorytable::mycellEntered(int row, int column)
{
    QTableWidget *table = form->tablehistoryWidget;
    if (table->item(previousRow, 0))
        setRowColor(previousRow, rowColour);
    QTableWidgetItem *item = table->item(row, column);
    if (item && !item->isSelected() && !item->text().isEmpty())
        setRowColor(row, QColor(193, 210, 240, 255));
    previousRow = row;
}

void Thistorytable::setRowColor(int row, const QColor &colour)
{
    QTableWidget *table = form->tablehistoryWidget;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem *item = table->item(row, column))
            item->setBackground(colour);
    }
}

void Thistorytable::on_tablehistoryWidget_clicked(QModelIndex)
{
    // A selection has no effect.
}
