// uSMPrecificacao: the pricing module's method table and connection, and the helpers the
// files of the module share (see uSMPrecificacao.h and uSMPrecificacaoComum.h).
#include "pricing/uSMPrecificacao.h"

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uSMContainer.h"
#include "platform/core/Text.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uSMPrecificacaoComum.h"

void TSMPrecificacao::Publish(platform::rpc::MethodTable<TSMPrecificacao>& t) {
    TPrecificacaoRegras::Publish(t);
    TPrecificacaoPipeline::Publish(t);
    TPrecificacaoMemoria::Publish(t);
}

void TSMPrecificacao::SetConexao(platform::Connection* c) {
    Regras().SetConexao(c);
    Pipeline().SetConexao(c);
    Memoria().SetConexao(c);
}

namespace precificacao {

void LogPrecificacao(const std::string& texto) {
    platform::ProbeBarrier();
    if (VelumarServidor) VelumarServidor->LogPrecificacao(texto);
}

std::string Chave(int32_t n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

std::string Chave(const std::string& codigo) {
    return codigo.size() < 2 ? std::string(2 - codigo.size(), '0') + codigo : codigo;
}

std::string Valor(platform::Currency v) { return FormatMoney(static_cast<long double>(v.ToDouble())); }

void Acrescentar(std::string& lista, const std::string& entrada) {
    if (!lista.empty()) lista += ';';
    lista += entrada;
}

std::string Aproveitamento(const std::string& tipo) {
    const std::string t = platform::LowerCase(tipo);
    if (t == "mlaprovotimo") return "Ótimo";
    if (t == "mlaprovbom") return "Bom";
    if (t == "mlaprovmedio") return "Médio";
    if (t == "mlaprovminimo") return "Mínimo";
    return {};
}

}  // namespace precificacao
