// SPDX-License-Identifier: Apache-2.0
// The tree of host controllers, root hubs, and the hubs and devices on their
// ports, for the dock beside the report. Each line has a small icon of its
// kind; a line of a hub or device gives its port number, label and speed,
// its tooltip the port path.
#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "usb/usb_nodes.h"

namespace kavrolen {
class UsbTopology;
}

namespace kavrolen::app {

// A hub or device on a port as the tree shows it.
struct ShownNode {
    NodeKind kind = NodeKind::None;  // ExternalHub or Device
    std::size_t index = 0;           // in the topology's list of its kind
    std::string portPath;
    std::uint16_t idVendor = 0;
    std::uint16_t idProduct = 0;
    QString label;
};

// The speed of a hub's or device's link, "12 Mbit/s" or "5 Gbit/s"; empty
// when it is not known.
QString speedText(const UsbNodeIdentity& identity);

// The icon of a line of the tree, painted for 16 pixels and more.
QIcon nodeIcon(NodeKind kind);

class DeviceTree : public QTreeWidget {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole, IndexRole };

    explicit DeviceTree(QWidget* parent = nullptr);

    // Shows the topology anew, everything expanded, nothing picked. Asks the
    // topology for the descriptions of controllers and the labels of hubs.
    void fill(UsbTopology& topology);

    // Marks the line of a node as picked without telling nodePicked; None
    // (or a node the tree does not show) leaves no line picked.
    void showPick(NodeKind kind, std::size_t index);

    // The line of a node, or null.
    QTreeWidgetItem* itemOf(NodeKind kind, std::size_t index) const;

    // The width of the widest line, with its indentation and icon, in
    // pixels; 0 when the tree is empty.
    int widestLine() const;

    // The hubs and devices on ports that the last fill showed.
    const std::vector<ShownNode>& shownNodes() const { return shown_; }
    // The one of them with this kind and index, or null.
    const ShownNode* shownNode(NodeKind kind, std::size_t index) const;

signals:
    // The user picked a line (by mouse or keyboard).
    void nodePicked(NodeKind kind, std::size_t index);
    // fill() has put in new lines.
    void filled();

private:
    void pickChanged(QTreeWidgetItem* current);

    std::vector<ShownNode> shown_;
    bool quiet_ = false;
};

}  // namespace kavrolen::app
