#pragma once

#include "JArray.h"
#include "JColor.h"
#include "JDataType.h"
#include "JLinkSet.h"
#include "JProperty.h"
#include "JString.h"
#include "JViewObj.h"

#include <vector>

class JComponent;
class JLinkObj;

// A module of the dataflow: numbered inputs and outputs joined by links. The host calls
// engine(input, link) when a value arrives on an input; the module reads it with
// link.access(value), keeps its results and announces an output with broadcast(output); every
// module linked to that output then pulls the value through access(output, link, value).
class JModuleObj : public JViewObj {
  public:
    JModuleObj();
    // Copies the settings (counts, colour, label, rectangle); a copy has no links.
    JModuleObj(const JModuleObj& other);
    JModuleObj& operator=(const JModuleObj& other);
    ~JModuleObj() override;

    // Host content: the "label" key.
    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
    const char* className() const override;
    JObject* clone() const override;
    // Body in moduleColor with a bevel of depth2, connector squares in their type's colour, then
    // draw() inside the body in black.
    void paint(JGraphics g, double dx, double dy, JRegion& clip, double scale) override;

    // The host's own properties: one JStringProperty "label" (a caption; not shown by the module).
    virtual JArray getProperties();
    // 1 when the property is one of the host's own (and was applied), 0 otherwise.
    virtual unsigned char updateProperty(JProperty& property);
    // "in N" and "out N".
    virtual JString inputTag(int index);
    virtual JString outputTag(int index);
    // JIntegerData::id.
    virtual int inputType(int index);
    virtual int outputType(int index);
    // Draws the class name in the rectangle.
    virtual void draw(JGraphics g, int x, int y, int width, int height);
    // Writes output `output` into value; the default writes nothing.
    virtual void access(int output, JLinkObj& link, const JDataType& value);
    // Whether a further link may be attached; true by default.
    virtual bool inputAllowed(int index);
    virtual bool outputAllowed(int index);
    // Inputs on the left face, outputs on the right, spread over the middle 80 %.
    virtual JFRect inputArea(int index);
    virtual JFRect outputArea(int index);
    // Faces: 0 left, 1 top, 2 right.
    virtual int inputFace(int index);
    virtual int outputFace(int index);
    virtual JFPoint inputPoint(int index, JLinkObj& link);
    virtual JFPoint outputPoint(int index, JLinkObj& link);
    // A value arrived on input `input` through link; the default reads nothing.
    virtual void engine(int input, JLinkObj& link);
    // Announces output `output`: engine(input, link) of every module linked to it, in the order
    // the links were made, on the calling thread, before broadcast returns. An output without
    // links, or one that does not exist, announces nothing. Announcements nested deeper than
    // maxBroadcastDepth (a loop of links) are dropped.
    virtual void broadcast(int output);
    // Adds this module's class to the palette of component.
    virtual void addButton(JComponent* component);

    // Connector geometry on the module's rectangle. `count` positions are spread over the fraction
    // `start` to `start + span` of the face; connector `index` takes position index - first, at the
    // middle of its share. Areas are squares of `size` pixels just outside the face; points are on
    // the face line. A count below 1 counts as 1.
    JFRect leftArea(int index, int first, int count, double start, double span, int size) const;
    JFRect topArea(int index, int first, int count, double start, double span, int size) const;
    JFRect rightArea(int index, int first, int count, double start, double span, int size) const;
    JFPoint leftPoint(int index, JLinkObj& link, int first, int count, double start, double span) const;
    JFPoint topPoint(int index, JLinkObj& link, int first, int count, double start, double span) const;
    JFPoint rightPoint(int index, JLinkObj& link, int first, int count, double start, double span) const;

    // One line of text centred in rect.
    static void drawText(JGraphics g, JString text, JRect rect);
    // Adds the class of prototype to the palette of component (nothing for a null component).
    void addModuleButton(JComponent* component, const JModuleObj& prototype);
    void addModuleButton(JComponent* component, const JModuleObj* prototype);
    // Asks the host to show the module again.
    void repaint();
    int repaintCount() const { return repaints_; }

    // The links on input or output index (empty outside the connectors).
    JLinkSet inputSet(int index) const;
    JLinkSet outputSet(int index) const;

    // Half the depth of a module's bevel, in pixels.
    static int depth2;
    static constexpr int maxBroadcastDepth = 64;

    int inputCount = 0;
    int outputCount = 0;
    JColor moduleColor = JColor::lightGray;
    JString moduleLabel;

  private:
    friend class JLinkObj;
    void attach(std::vector<std::vector<JLinkObj*>>& sets, int index, JLinkObj* link);
    void detach(std::vector<std::vector<JLinkObj*>>& sets, int index, JLinkObj* link);
    JFRect faceArea(int face, int index, int first, int count, double start, double span, int size) const;
    JFPoint facePoint(int face, int index, int first, int count, double start, double span) const;

    std::vector<std::vector<JLinkObj*>> inputLinks_;
    std::vector<std::vector<JLinkObj*>> outputLinks_;
    int repaints_ = 0;
};
