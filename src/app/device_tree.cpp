// SPDX-License-Identifier: Apache-2.0
#include "app/device_tree.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "app/app_texts.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

namespace kavrolen::app {
namespace {

QString portPathOf(const UsbBaseNodeInfo& node) {
    return QString::fromStdString(node.identity.portPath);
}

QString withBus(const QString& line, const UsbNodeIdentity& identity) {
    const QString name = QString::fromStdString(identity.portPath);
    if (identity.platform.busNumber) {
        return uiText(texts::kTreeOnBus).arg(line, name).arg(*identity.platform.busNumber);
    }
    return uiText(texts::kTreeNamed).arg(line, name);
}

// The icons are drawn on a 16 x 16 grid and scaled.
QPixmap paintedIcon(NodeKind kind, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    const QColor outline(0x44, 0x54, 0x6a);
    switch (kind) {
        case NodeKind::HostController: {
            // A chip with its pins.
            painter.setPen(QPen(outline, 1));
            for (int i = 0; i < 3; ++i) {
                const double at = 5.5 + 2.5 * i;
                painter.drawLine(QLineF(at, 1, at, 15));
                painter.drawLine(QLineF(1, at, 15, at));
            }
            painter.setBrush(QColor(0x2e, 0x3b, 0x4e));
            painter.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1, 1);
            break;
        }
        case NodeKind::RootHub:
        case NodeKind::ExternalHub: {
            // A box with a row of ports.
            painter.setPen(QPen(outline, 1));
            painter.setBrush(kind == NodeKind::RootHub ? QColor(0x84, 0x97, 0xb0)
                                                       : QColor(0x1f, 0x6f, 0xb2));
            painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            for (int i = 0; i < 3; ++i) {
                painter.drawRect(QRectF(3.5 + 3.5 * i, 7, 2.5, 2));
            }
            break;
        }
        default: {
            // A plug on its cable.
            painter.setPen(QPen(outline, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QLineF(8, 10, 8, 15));
            painter.setPen(QPen(outline, 1));
            painter.setBrush(QColor(0x3a, 0x9a, 0x5b));
            painter.drawRoundedRect(QRectF(4.5, 1.5, 7, 9), 1.5, 1.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(6, 3, 1.5, 2));
            painter.drawRect(QRectF(8.5, 3, 1.5, 2));
            break;
        }
    }
    return pixmap;
}

}  // namespace

QString speedText(const UsbNodeIdentity& identity) {
    std::uint32_t kbps = 0;
    if (identity.platform.speedKbps) {
        kbps = *identity.platform.speedKbps;
    } else if (identity.connection) {
        // The connection information's speed value: low, full, high, super.
        static constexpr std::uint32_t kByValue[] = {1500, 12000, 480000, 5000000};
        if (identity.connection->Speed < std::size(kByValue)) {
            kbps = kByValue[identity.connection->Speed];
        }
    }
    if (kbps == 0) {
        return {};
    }
    if (kbps == 1500) {
        return uiText(texts::kSpeedLow);
    }
    if (kbps >= 1000000 && kbps % 1000000 == 0) {
        return uiText(texts::kSpeedGbit).arg(kbps / 1000000);
    }
    return uiText(texts::kSpeedMbit).arg(QString::number(kbps / 1000.0, 'g', 6));
}

QIcon nodeIcon(NodeKind kind) {
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        icon.addPixmap(paintedIcon(kind, size));
    }
    return icon;
}

DeviceTree::DeviceTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    // Long lines scroll sideways rather than lose their ends.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { pickChanged(current); });
}

void DeviceTree::fill(UsbTopology& topology) {
    quiet_ = true;
    clear();
    shown_.clear();
    const QIcon icons[] = {nodeIcon(NodeKind::HostController), nodeIcon(NodeKind::RootHub),
                           nodeIcon(NodeKind::ExternalHub), nodeIcon(NodeKind::Device)};
    std::vector<QTreeWidgetItem*> parents;  // the last item at each depth
    for (const TreeEntry& entry : topologyTree(topology)) {
        const UsbBaseNodeInfo& node = nodeOf(topology, entry);
        QString line;
        switch (entry.kind) {
            case NodeKind::HostController: {
                std::u16string description;
                (void)topology.nodeDescription(NodeKind::HostController, entry.index, description);
                line = description.empty() ? uiText(texts::kTreeHostController)
                                           : QString::fromStdU16String(description);
                break;
            }
            case NodeKind::RootHub: {
                const std::int32_t ports = portCountOf(topology, entry);
                line = ports == 1 ? uiText(texts::kTreeRootHubOnePort)
                                  : uiText(texts::kTreeRootHub).arg(ports);
                break;
            }
            default: {
                QString label;
                if (entry.kind == NodeKind::ExternalHub) {
                    std::u16string hubLabel;
                    (void)topology.hubLabel(entry.index, hubLabel);
                    label = hubLabel.empty() ? uiText(texts::kTreeHub)
                                             : QString::fromStdU16String(hubLabel);
                } else {
                    label = QString::fromStdU16String(node.name);
                }
                shown_.push_back({entry.kind, entry.index, node.identity.portPath,
                                  node.identity.idVendor(), node.identity.idProduct(), label});
                line = uiText(texts::kTreeOnPort).arg(entry.port).arg(label);
                const QString speed = speedText(node.identity);
                if (!speed.isEmpty()) {
                    line = uiText(texts::kTreeWithSpeed).arg(line, speed);
                }
                break;
            }
        }
        if (entry.kind == NodeKind::HostController || entry.kind == NodeKind::RootHub) {
            // Controllers of one kind have one description: the bus tells
            // them apart.
            line = withBus(line, node.identity);
        }
        auto* item = new QTreeWidgetItem(QStringList{line});
        item->setIcon(0, icons[static_cast<int>(entry.kind) - 1]);
        item->setData(0, KindRole, static_cast<int>(entry.kind));
        item->setData(0, IndexRole, static_cast<qulonglong>(entry.index));
        item->setToolTip(0, uiText(texts::kTreeToolTip).arg(portPathOf(node)));
        const auto depth = static_cast<std::size_t>(entry.depth);
        parents.resize(depth + 1);
        if (depth == 0 || parents[depth - 1] == nullptr) {
            addTopLevelItem(item);
        } else {
            parents[depth - 1]->addChild(item);
        }
        parents[depth] = item;
    }
    expandAll();
    setCurrentItem(nullptr);
    quiet_ = false;
    emit filled();
}

int DeviceTree::widestLine() const {
    return std::max(0, sizeHintForColumn(0));
}

QTreeWidgetItem* DeviceTree::itemOf(NodeKind kind, std::size_t index) const {
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(this)); *it != nullptr; ++it) {
        if ((*it)->data(0, KindRole).toInt() == static_cast<int>(kind) &&
            (*it)->data(0, IndexRole).toULongLong() == index) {
            return *it;
        }
    }
    return nullptr;
}

const ShownNode* DeviceTree::shownNode(NodeKind kind, std::size_t index) const {
    for (const ShownNode& node : shown_) {
        if (node.kind == kind && node.index == index) {
            return &node;
        }
    }
    return nullptr;
}

void DeviceTree::showPick(NodeKind kind, std::size_t index) {
    quiet_ = true;
    QTreeWidgetItem* item = kind == NodeKind::None ? nullptr : itemOf(kind, index);
    setCurrentItem(item);
    if (item == nullptr) {
        clearSelection();
    } else {
        scrollToItem(item);
    }
    quiet_ = false;
}

void DeviceTree::pickChanged(QTreeWidgetItem* current) {
    if (quiet_ || current == nullptr) {
        return;
    }
    emit nodePicked(static_cast<NodeKind>(current->data(0, KindRole).toInt()),
                    static_cast<std::size_t>(current->data(0, IndexRole).toULongLong()));
}

}  // namespace kavrolen::app
