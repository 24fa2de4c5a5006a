// The statistics window TStatistici: the register's figures over a period, as charts and tables,
// listed to a workbook or saved as a picture.
#pragma once

#include "store/Statistics.h"

#include <QDialog>

#include <memory>

class Desktop;
class QComboBox;
class QDateEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
struct AdminSettings;
struct Folders;

namespace dbase {
class Table;
}

class TStatistici : public QDialog {
    Q_OBJECT
public:
    TStatistici(Desktop& desktop, const Folders& folders, const AdminSettings& settings, QWidget* parent = nullptr);
    ~TStatistici() override;

    // Shows the figures of this year; returns when the window has closed. `open` is the
    // registrations table when the caller has it open already (the browser's, its columns
    // decoded); otherwise the window opens it.
    void ShowStatistics(std::shared_ptr<dbase::Table> open = {});
    // The steps of ShowStatistics before the modal show.
    void PrepareStatistics(std::shared_ptr<dbase::Table> open = {});
    // The figures for the period and filter chosen, counted again and drawn.
    void Recalculate();
    void ListButClick();
    void GrafButClick();
    const Statistics& Figures() const { return m_figures; }
    // The request the controls hold; an invalid one has from > to.
    StatisticsRequest Request() const;

    QComboBox* StatPerioada = nullptr; // "An", "Luna", "Intre datele"
    QSpinBox* StatAn = nullptr;
    QComboBox* StatLuna = nullptr;
    QDateEdit* StatDe = nullptr;
    QDateEdit* StatPana = nullptr;
    QComboBox* StatModInr = nullptr;
    QComboBox* StatTipul = nullptr;
    QTabWidget* StatPagini = nullptr;
    QPushButton* ListBut = nullptr;
    QPushButton* GrafBut = nullptr;
    QPushButton* CloseBut = nullptr;

private:
    void Draw();
    void PeriodKindChanged();

    Desktop& m_desktop;
    const Folders& m_folders;
    const AdminSettings& m_settings;
    std::shared_ptr<dbase::Table> m_table;
    WorkCalendar m_calendar;
    Statistics m_figures;
    QList<QWidget*> m_chartAreas; // one per page: what "Salveaza grafic" saves
    bool m_loading = false;
};
