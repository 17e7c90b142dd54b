// HTTP responses: the input is what a server on 127.0.0.1 answers to a GET; the client reads the
// header, every header line asked for and the whole body, until the connection closes.
#include "fuzz/LoopbackServer.h"
#include "tests/uia/net/HttpResponseTestSupport.h"
#include "uia/src/net/HTTPResponseClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QV::UIA;
    fuzzinput::LoopbackServer* const server = fuzzinput::answeringServer(data, size);
    if (server == nullptr)
        return 0;
    nettest::ResponseCollector collector;
    HTTPResponseClient client;
    collector.attach(client);
    if (!client.requestURL(HTTPRequestClient::eGET,
                           fuzzinput::loopbackURL(*server, "/fuzz")))
        return 0;
    collector.waitClosed();
    std::string value;
    unsigned number = 0;
    for (const char* name : {"Content-Type", "Content-Length", "Location", "Set-Cookie", "icy-metaint"})
        client.getHeaderLineValue(name, value, nullptr);
    client.getHeaderLineValue("Content-Length", number);
    (void)client.getStatusLine();
    return 0;
}
