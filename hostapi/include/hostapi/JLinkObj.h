#pragma once

class JModuleObj;
class JDataType;

// A connection from one module's output to another module's input. Creating a link attaches it
// to both modules; destroying it detaches it. A module that goes away first leaves the link
// without that end, and the link then carries nothing.
class JLinkObj {
  public:
    JLinkObj(JModuleObj& from, int output, JModuleObj& to, int input);
    ~JLinkObj();
    JLinkObj(const JLinkObj&) = delete;
    JLinkObj& operator=(const JLinkObj&) = delete;

    // Fills value from the producer: asks the producing module's access(output, link, value).
    // When value is of another kind than the producer's outputType, the host converts between
    // them (integer, real, text, bytes); a producer that writes nothing leaves value unchanged.
    void access(const JDataType& value);

    JModuleObj* from() const { return from_; }
    int output() const { return output_; }
    JModuleObj* to() const { return to_; }
    int input() const { return input_; }

  private:
    friend class JModuleObj;
    JModuleObj* from_;
    int output_;
    JModuleObj* to_;
    int input_;
};
