// uVendasOperador: see the header.
#include "sales/recording/uVendasOperador.h"

#include <optional>
#include <utility>

#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace vendasoperador {

void VerificarOperadorDoPrincipal(const std::string& CodigoSAT) { VerificarPrincipalCodigoSAT(CodigoSAT); }

void RecusarValorNegativo(const char* Rotulo, platform::Currency Valor) {
    if (Valor < platform::Currency())
        throw platform::Exception(std::string("Valor negativo não é aceito em ") + Rotulo + ": " +
                                  platform::CurrToStr(Valor) + ".");
}

void RecusarValoresNegativos(platform::DataSet& Linha) {
    static const std::pair<const char*, const char*> kValores[] = {
        {"TarifaGravar", "tarifa"},       {"Seguro", "seguro"},   {"TaxaEmbarque", "taxa de embarque"},
        {"Pedagio", "pedágio"},           {"Adicional", "adicional"}, {"Balsa", "balsa"},
        {"Total", "total"},               {"TarifaReal", "tarifa real"},
        {"TarifaPromocional", "tarifa promocional"}};
    for (const auto& [coluna, rotulo] : kValores)
        if (platform::Field* f = Linha.FindField(coluna); f && !f->IsNull()) RecusarValorNegativo(rotulo, f->AsCurrency());
}

void VerificarViagemExiste(int32_t Viagem_Id, platform::Connection* Conexao) {
    if (Viagem_Id == 0) return;
    platform::Query q(Conexao);
    q.SetSQL("SELECT 1 FROM VRK.Viagem WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Viagem_Id);
    q.Open();
    if (q.Eof()) throw platform::Exception("Viagem " + std::to_string(Viagem_Id) + " não encontrada.");
}

void VerificarFormularioLivre(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Passagem_Id, platform::Connection* Conexao) {
    const std::string numero = platform::Trim(Bilhete);
    if (numero.empty() || platform::StrToIntDef(numero, 0) == 0) return;
    const auto alinhado = [](const std::string& s, size_t n) {
        const std::string t = platform::Trim(s);
        return t.size() >= n ? t : std::string(n - t.size(), ' ') + t;
    };
    platform::Query q(Conexao);
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = :Codigo AND Modelo = :Modelo AND Serie = :Serie "
             "AND Bilhete = :Bilhete AND SitBilh = 'N' AND Id <> :Id ORDER BY Id LIMIT 1");
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.ParamByName("Modelo").SetAsString(alinhado(Modelo, 10));
    q.ParamByName("Serie").SetAsString(alinhado(Serie, 5));
    q.ParamByName("Bilhete").SetAsString(numero.size() >= 10 ? numero : std::string(10 - numero.size(), '0') + numero);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (!q.Eof())
        throw platform::Exception("O bilhete " + platform::Trim(Modelo) + " " + platform::Trim(Serie) + " " + numero +
                                  " já pertence à passagem " + q.Fields(0).AsString() + ".");
}

std::vector<int32_t> ReservasValidasDaPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao) {
    platform::Query q(Conexao);
    q.SetSQL("SELECT Id FROM DaRod.MSGPA50 WHERE CodLin = :CodLin AND Saida = :Saida AND HorInic = :HorInic "
             "AND Sentido = :Sentido AND CodEmb = :CodEmb AND Desemb = :Desemb AND Poltrona = :Poltrona "
             "AND SitBilh = 'N' AND (TipoBilh = '04' OR (TipoBilh = '01' AND TRIM(Modelo) = 'RESERVA' "
             "AND TRIM(Serie) = '99999')) ORDER BY Id");
    q.ParamByName("CodLin").SetAsString(Passagem.CodLin);
    q.ParamByName("Saida").SetAsDate(platform::DateOf(Passagem.Saida));
    q.ParamByName("HorInic").SetAsTime(platform::TimeOf(Passagem.HorInic));
    q.ParamByName("Sentido").SetAsString(Passagem.Sentido);
    q.ParamByName("CodEmb").SetAsString(Passagem.CodEmb);
    q.ParamByName("Desemb").SetAsString(Passagem.Desemb);
    q.ParamByName("Poltrona").SetAsString(PadLeft(Passagem.Poltrona, 2, U'0'));
    q.Open();
    std::vector<int32_t> r;
    for (; !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsInteger());
    return r;
}

void VincularReservasSubstituidas(const std::vector<int32_t>& Reservas, int32_t Nova, platform::Connection* Conexao) {
    if (Nova == 0) return;
    for (int32_t reserva : Reservas) {
        platform::Query q(Conexao);
        q.SetSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) "
                 "SELECT Id, :Nova, 6 FROM DaRod.MSGPA50 WHERE Id = :Reserva AND SitBilh = 'S'");
        q.ParamByName("Nova").SetAsInteger(Nova);
        q.ParamByName("Reserva").SetAsInteger(reserva);
        q.ExecSQL();
    }
}

}  // namespace vendasoperador
