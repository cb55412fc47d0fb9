#pragma once

#include "GpsSentenceReader.h"

#include <hostapi/hostapi.h>

#include <string>

// GPS port module: raw receiver bytes on input 0 become the position as two texts and two decimal
// degree numbers and the number of satellites in view, on five outputs. Input 1 switches an echo
// of every received line to the host's debug text.
class JSATFIX : public JAddObj {
  public:
    JSATFIX();
    // A copy continues a half-assembled line and keeps the echo setting.
    JSATFIX(const JSATFIX&) = default;
    JSATFIX& operator=(const JSATFIX&) = delete;
    ~JSATFIX() override;

    const char* className() const override;
    JObject* clone() const override;
    JString inputTag(int index) override;
    JString outputTag(int index) override;
    int inputType(int index) override;
    int outputType(int index) override;
    void draw(JGraphics g, int x, int y, int width, int height) override;
    void access(int output, JLinkObj& link, const JDataType& value) override;
    bool outputAllowed(int index) override;
    JFRect inputArea(int index) override;
    JFRect outputArea(int index) override;
    int inputFace(int index) override;
    int outputFace(int index) override;
    JFPoint inputPoint(int index, JLinkObj& link) override;
    JFPoint outputPoint(int index, JLinkObj& link) override;
    void engine(int input, JLinkObj& link) override;

    // Feeds one received chunk to the line assembler; results are broadcast from there.
    void receiveBytes(const JString& chunk);

  private:
    // Line buffer, position work areas, echo setting and the values of the five outputs.
    GpsSentenceReader reader;
    // Empty between chunks on input 0: keeps the last chunk's storage for the next one.
    std::string chunkStorage;
};
