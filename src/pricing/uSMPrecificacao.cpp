// uSMPrecificacao: the pricing module's method table and connection, and the helpers the
// files of the module share (see uSMPrecificacao.h and uSMPrecificacaoComum.h).
#include "pricing/uSMPrecificacao.h"

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uSMContainer.h"
#include "platform/core/Text.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uSMPrecificacaoComum.h"

namespace {

// Each service's methods, in the order clients have always seen them.
void PublicarRegras(platform::rpc::MethodTable<TSMPrecificacao>& table) {
    // The accessor is a template argument, which ties the members published through t to the
    // service that Regras() builds on the face's connections.
    auto t = table.Service<&TSMPrecificacao::Regras>();
    t.Publish("BuscarRegraPrecificacao", &TPrecificacaoRegras::BuscarRegraPrecificacao, {"vConsPrecificacao"}).Reads();
    t.Publish("VerificaSeExistePrecificacao", &TPrecificacaoRegras::VerificaSeExistePrecificacao,
              {"vConsPrecificacao"}).Reads();
    t.Publish("ConsPrecificacaoPoltronaTipo", &TPrecificacaoRegras::ConsPrecificacaoPoltronaTipo,
              {"iViagem_Id", "iSeccionamento_Id_Embarque", "iPoltrona"}).Reads();
    t.Publish("PrecificacaoPoltronaTipo", &TPrecificacaoRegras::PrecificacaoPoltronaTipo,
              {"iViagem_Id", "iSeccionamento_Id_Embarque"}).Reads();
}

void PublicarPipeline(platform::rpc::MethodTable<TSMPrecificacao>& table) {
    auto t = table.Service<&TSMPrecificacao::Pipeline>();
    t.Publish("BuscarTarifaDescontoV1", &TPrecificacaoPipeline::BuscarTarifaDescontoV1,
              {"TarifaV1", "bPrecificacaoZozididoz"}).Reads();
    t.Publish("BuscarTarifaDesconto", &TPrecificacaoPipeline::BuscarTarifaDesconto, {"TarifaV2"}).Reads();
}

void PublicarMemoria(platform::rpc::MethodTable<TSMPrecificacao>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMPrecificacao::Memoria>();
    // The published name and the member name differ here: clients call GravarMemoriaDeCalculo and
    // reach GravarMemoriaDeCalculoRemoto. The member can be renamed freely, but changing the
    // string breaks callers. It is the one entry of this module declared as a write, and so
    // carries an ownership rule.
    t.Publish("GravarMemoriaDeCalculo", &TPrecificacaoMemoria::GravarMemoriaDeCalculoRemoto,
              {"iPassagem_Id", "iPrecificacao_Id", "dTarifaPraticada", "dTarifaPrecificada", "sTexto"})
        .Writes(rule::Owner,
                "the ticket is the principal's: its issuing agency or its sale's agency (a ticket "
                "recording none, or an id naming no ticket, is refused)");
}

}  // namespace

// The order of these calls is the order of the method table, so a new service belongs after them
// if the existing order is to stay as clients know it.
void TSMPrecificacao::Publish(platform::rpc::MethodTable<TSMPrecificacao>& t) {
    PublicarRegras(t);
    PublicarPipeline(t);
    PublicarMemoria(t);
}

// All three accessors pass the write connection first and the read connection second. The service
// is returned by value, so nothing is kept in the face between calls.
TPrecificacaoRegras TSMPrecificacao::Regras() const { return TPrecificacaoRegras(Gravacao(), Leitura()); }
TPrecificacaoPipeline TSMPrecificacao::Pipeline() const { return TPrecificacaoPipeline(Gravacao(), Leitura()); }
TPrecificacaoMemoria TSMPrecificacao::Memoria() const { return TPrecificacaoMemoria(Gravacao(), Leitura()); }

namespace precificacao {

void LogPrecificacao(const std::string& texto) {
    platform::ProbeBarrier();
    // Without a server object the text is dropped silently, so pricing code can log without
    // checking first.
    if (VelumarServidor) VelumarServidor->LogPrecificacao(texto);
}

// 5 gives "05", while 12 and 123 stay as they are; -5 already has two characters and gets no zero.
// The size test also protects the unsigned subtraction, which would wrap to a huge count for a
// longer text.
std::string Chave(int32_t n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

// The same padding for a textual code: "A" gives "0A" and an empty code gives "00".
std::string Chave(const std::string& codigo) {
    return codigo.size() < 2 ? std::string(2 - codigo.size(), '0') + codigo : codigo;
}

std::string Valor(platform::Currency v) { return FormatMoney(static_cast<long double>(v.ToDouble())); }

// The separator goes before an entry, and only when the list already has text, so the list gets no
// leading or trailing ";" from here: "01=A" and then "02=B" give "01=A;02=B".
void Acrescentar(std::string& lista, const std::string& entrada) {
    if (!lista.empty()) lista += ';';
    lista += entrada;
}

// The input is lower-cased before the comparisons, so the literals below must be all lower case;
// one with a capital would never match. "mlAprovBom" gives "Bom", and an unknown name gives empty
// text rather than an error.
std::string Aproveitamento(const std::string& tipo) {
    const std::string t = platform::LowerCase(tipo);
    if (t == "mlaprovotimo") return "Ótimo";
    if (t == "mlaprovbom") return "Bom";
    if (t == "mlaprovmedio") return "Médio";
    if (t == "mlaprovminimo") return "Mínimo";
    return {};
}

}  // namespace precificacao
