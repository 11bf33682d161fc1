// uSMVendasSubstituicao: the substitution topic of TSMVendas: its method table entries
// and forwards to TServicoVinculoSubstituicao. The caller's identity is checked here.
#include <string>

#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "sales/changes/uServicoVinculoSubstituicao.h"
#include "sales/uSMVendas.h"

void TSMVendas::PublishSubstituicao(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("PassagemVinculoSubstituicaoNova", &TSMVendas::PassagemVinculoSubstituicaoNova, {"pPassagem_Id"});
    t.Publish("VincularPassagemSubstituicao", &TSMVendas::VincularPassagemSubstituicao,
              {"pPassagem_Id_Principal", "pPassagem_Id_Vinculada"});
    t.Publish("VerificaVinculoProcessando", &TSMVendas::VerificaVinculoProcessando,
              {"Empresa", "Modelo", "Serie", "Bilhete"});
    t.Publish("VerificaVinculoProcessando_v2", &TSMVendas::VerificaVinculoProcessando_v2,
              {"Codigo", "Modelo", "Serie", "Bilhete"});
    t.Publish("ValidaSituacaoPassagemSubstituida", &TSMVendas::ValidaSituacaoPassagemSubstituida,
              {"pPassagem_Id_Principal"});
    t.Publish("GravarHistoricoSubstituicaoPassagem", &TSMVendas::GravarHistoricoSubstituicaoPassagem,
              {"iPassagem_Id_Antiga", "iPassagem_Id_Nova", "sOperacao", "sSeccionamento_Codigo",
               "sSeccionamento_Nome", "sFuncionario_CodigoSAT", "sFuncionario_NomeUsual"});
}

namespace {
TServicoVinculoSubstituicao Vinculos(TSMVendas& m) {
    return TServicoVinculoSubstituicao(m, *VelumarServidor->ConexaoMysqlGravacao());
}
}  // namespace

bool TSMVendas::PassagemVinculoSubstituicaoNova(int32_t pPassagem_Id) {
    return Vinculos(*this).PassagemVinculoSubstituicaoNova(pPassagem_Id);
}

bool TSMVendas::VincularPassagemSubstituicao(int32_t pPassagem_Id_Principal, int32_t pPassagem_Id_Vinculada) {
    return Vinculos(*this).VincularPassagemSubstituicao(pPassagem_Id_Principal, pPassagem_Id_Vinculada);
}

bool TSMVendas::VerificaVinculoProcessando(const std::string& Empresa, const std::string& Modelo,
                                           const std::string& Serie, const std::string& Bilhete) {
    return Vinculos(*this).VerificaVinculoProcessando(false, Empresa, Modelo, Serie, Bilhete);
}

bool TSMVendas::VerificaVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo,
                                              const std::string& Serie, const std::string& Bilhete) {
    return Vinculos(*this).VerificaVinculoProcessando(true, Codigo, Modelo, Serie, Bilhete);
}

bool TSMVendas::ValidaSituacaoPassagemSubstituida(int32_t pPassagem_Id_Principal) {
    return Vinculos(*this).ValidaSituacaoPassagemSubstituida(pPassagem_Id_Principal);
}

void TSMVendas::GravarHistoricoSubstituicaoPassagem(int32_t iPassagem_Id_Antiga, int32_t iPassagem_Id_Nova,
                                                    const std::string& sOperacao,
                                                    const std::string& sSeccionamento_Codigo,
                                                    const std::string& sSeccionamento_Nome,
                                                    const std::string& sFuncionario_CodigoSAT,
                                                    const std::string& sFuncionario_NomeUsual) {
    // The blocks name who did it: on TCP that is the session's agency and employee.
    VerificarPrincipalSeccionamentoCodigo(sSeccionamento_Codigo);
    VerificarPrincipalCodigoSAT(sFuncionario_CodigoSAT);
    Vinculos(*this).GravarHistoricoSubstituicaoPassagem(
        iPassagem_Id_Antiga, iPassagem_Id_Nova,
        {sOperacao, sSeccionamento_Codigo, sSeccionamento_Nome, sFuncionario_CodigoSAT, sFuncionario_NomeUsual});
}
