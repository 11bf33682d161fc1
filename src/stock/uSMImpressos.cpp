// uSMImpressos: see the header.
#include "stock/uSMImpressos.h"

#include "base/KaUtils.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

TECF TSMImpressos::SerieECF(const std::string& pSeccionamento_Codigo, const std::string& pEmpresa, int32_t pPDV) {
    platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
    q.SetSQL("SELECT ECFItem.Serial, ECFItem.SerieBilhete, ECFItem.PortaSerial, ECFItem.NumeroBilhete, "
             "ECFItem.Sequencia, Empresa.Codigo AS Empresa_Codigo "
             "FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id "
             "JOIN PessoaEmpresa AS Empresa ON Empresa.Pessoa_Id = ECFItem.Pessoa_Id_Empresa "
             "WHERE Seccionamento.Codigo = :Agencia AND Empresa.Codigo = :Empresa AND ECFItem.PDV = :PDV "
             "ORDER BY ECFItem.Id LIMIT 1");
    q.ParamByName("Agencia").SetAsString(pSeccionamento_Codigo);
    q.ParamByName("Empresa").SetAsString(PadZeros(pEmpresa, 5));
    q.ParamByName("PDV").SetAsInteger(pPDV);
    q.Open();
    if (q.Eof())
        throw platform::Exception("Impressora não cadastrada ou indisponível ECF no caixa " + std::to_string(pPDV));
    TECF e;
    e.Serial = q.FieldByName("Serial").AsString();
    e.SerieBilhete = q.FieldByName("SerieBilhete").AsString();
    e.PortaSerial = q.FieldByName("PortaSerial").AsString();
    e.NumeroBilhete = q.FieldByName("NumeroBilhete").AsInteger();
    e.ModeloBilhete = "ECF" + pSeccionamento_Codigo + q.FieldByName("Sequencia").AsString();
    e.Empresa_Codigo = q.FieldByName("Empresa_Codigo").AsString();
    return e;
}
