#pragma once

#include "hostapi/hostapi.h"
#include "qs_export.h"

#include <memory>

class qs_krn_switcher;

// The node sniffer module: receives node datagrams on the multicast ports of its port file, keeps
// the nodes of its node file and, on each rising edge of its "clock" input, publishes six values
// for every node slot (id, latitude, longitude, utc, health, idle time). Its "on off" input starts
// and stops the port receivers.
class QS_EXPORT JKRN_packet_sniffer : public JAddObj {
  public:
    // Most node slots shown as outputs, and the outputs of one slot.
    static constexpr unsigned maxNodeSlots = 128;
    static constexpr int outputsPerNode = 6;
    // Packet sizes the manager is built with when a setting lies outside its property's limits.
    static constexpr int defaultPacketMAXSize = 250;
    static constexpr int defaultPacketBufferSize = 20;

    JKRN_packet_sniffer();
    // Copies the settings and the state of the inputs, never the manager.
    JKRN_packet_sniffer(const JKRN_packet_sniffer& other);
    JKRN_packet_sniffer& operator=(const JKRN_packet_sniffer& other);
    ~JKRN_packet_sniffer() override;

    const char* className() const override;
    JObject* clone() const override;

    void startup() override;
    void reset() override;
    void close() override;
    bool isValid() const;

    void engine(int input, JLinkObj& link) override;
    void access(int output, JLinkObj& link, const JDataType& value) override;

    // Face: pins, connector geometry, drawing and the palette button.
    void paint(JGraphics g, double dx, double dy, JRegion& clip, double scale) override;
    JString inputTag(int index) override;
    JString outputTag(int index) override;
    int inputType(int index) override;
    int outputType(int index) override;
    void draw(JGraphics g, int x, int y, int width, int height) override;
    bool inputAllowed(int index) override;
    bool outputAllowed(int index) override;
    JFRect inputArea(int index) override;
    JFRect outputArea(int index) override;
    int inputFace(int index) override;
    int outputFace(int index) override;
    JFPoint inputPoint(int index, JLinkObj& link) override;
    JFPoint outputPoint(int index, JLinkObj& link) override;
    void addButton(JComponent* component) override;

    // Properties.
    JArray getProperties() override;
    unsigned char updateProperty(JProperty& property) override;

  protected:
    // Saved state; the host reaches them through its own base class.
    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
    // Sets the number of node slots (clamped to 1..128) and the output count; true when changed.
    bool updateNNodes(unsigned int n);

  private:
    // Output count for the connector layout: one position more than there are outputs.
    int outputPositions() const;

    int clock_ = 0;
    int onOff_ = 0;
    JString nodeFileName_;
    JString nodeFileFilter_{"*.nod"};
    JString portFileName_;
    JString portFileFilter_{"*.mcp"};
    double mediumThreshold_ = 2.0;
    double badThreshold_ = 4.0;
    int packetMAXSize_ = defaultPacketMAXSize;
    int packetBufferSize_ = defaultPacketBufferSize;
    std::unique_ptr<qs_krn_switcher> switcher_;
    unsigned int nNodes = 0;
    bool valid_ = true;
};
