// ModuloTeste: the schedule module's tests end to end. A service object on free ports of
// 127.0.0.1 with the registered classes, a point-of-sale client whose session carries
// an operator's principal, calls that answer the result or the server's error text, and
// REST calls as the web platform. The module reads three parameters at creation; tests
// that change them, and every test that creates the module while another may change
// them, hold the database lock kTravaParametros for their whole run.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace horariostest {

namespace json = boost::json;

inline const std::string& PastaInstanciaHorarios() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("horarios");
    return pasta;
}

// The lock of the module's creation parameters, held on its own connection.
struct TravaParametrosHorarios : velumar::test::TravaNomeada {
    TravaParametrosHorarios() : TravaNomeada("velumar_horarios_parametros") {}
};

using velumar::test::Colunas;
using velumar::test::PacoteDe;

class ModuloTest : public velumar::test::ServidorModuloTest {
protected:
    ModuloTest() : ServidorModuloTest("TSMHorarios") {
        Operador.Usuario_Id = 1;
        Operador.Usuario_Login = "operador";
    }
    void SetUp() override {
        PastaInstanciaHorarios();
        Trava = std::make_unique<TravaParametrosHorarios>();
        ServidorModuloTest::SetUp();
    }
    void TearDown() override {
        ServidorModuloTest::TearDown();
        Trava.reset();
    }

    std::unique_ptr<TravaParametrosHorarios> Trava;
};

}  // namespace horariostest
