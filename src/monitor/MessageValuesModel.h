#pragma once
// The last values of one message seen on the line, element by element: its
// name as the editor shows it, the text that came and the value read. A
// counted group's repetitions are rows below the counter, one per repetition,
// holding the members. A sentence of no project message shows its text.

#include "DecodedMessagesModel.h"

#include <QAbstractItemModel>
#include <QString>
#include <vector>

namespace rvf {

class MessageValuesModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { ElementColumn, TextColumn, ValueColumn, ColumnCount };

    explicit MessageValuesModel(const DecodedMessagesModel &messages, QObject *parent = nullptr);

    // Shows the row of the messages model (-1: nothing).
    void setRow(int row);
    int row() const { return row_; }
    // The row's values changed: shown again, keeping the rows where the
    // shape stayed (so that a view keeps what the user expanded).
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node {
        QString label;
        QString text;
        QVariant value;
        int parent = -1; // index into nodes_, -1 for the top level
        int row = 0;     // among its siblings
        std::vector<int> children;
    };
    std::vector<Node> build() const;
    static bool sameShape(const std::vector<Node> &a, const std::vector<Node> &b);

    const DecodedMessagesModel &messages_;
    int row_ = -1;
    std::vector<Node> nodes_;
    std::vector<int> top_;
};

} // namespace rvf
