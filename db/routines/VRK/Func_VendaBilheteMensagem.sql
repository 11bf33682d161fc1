-- The message printed on a ticket of a type sold on a date at an agency of a state: that
-- of the newest confirmed ticket-type sale marked to print it, having a frequency in
-- force on the date (a validity not called off) that runs on that weekday, or on that
-- holiday when it includes holidays; a frequency that excludes holidays does not run on
-- one. A holiday is national or of the state given. NULL when there is none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_VendaBilheteMensagem(pTipoBilhete_Id INT, pData DATE, pUF_Id INT)
RETURNS VARCHAR(200)
READS SQL DATA
BEGIN
  DECLARE vFeriado INT;
  SET vFeriado = EXISTS (SELECT 1 FROM VRK.Feriado f
                          WHERE ((f.Tipo = 'Móvel' AND f.DataMovel = pData)
                                 OR (f.Tipo = 'Fixo' AND f.Dia = DAY(pData) AND f.Mes = MONTH(pData)))
                            AND (f.UF_Id IS NULL OR f.UF_Id = pUF_Id));
  RETURN (SELECT vb.BilheteMensagem FROM VRK.VendaBilhete vb
           WHERE vb.TipoBilhete_Id = pTipoBilhete_Id AND vb.Confirmado = 1 AND vb.ImprimirBilheteMensagem = 1
             AND EXISTS (SELECT 1 FROM VRK.VendaBilheteFrequencia vbf
                           JOIN VRK.Frequencia fr ON fr.Id = vbf.Frequencia_Id
                           JOIN VRK.FrequenciaVigencia fv ON fv.Frequencia_Id = fr.Id
                           JOIN VRK.Vigencia vi ON vi.Id = fv.Vigencia_Id
                          WHERE vbf.VendaBilhete_Id = vb.Id
                            AND (vi.DataInicial IS NULL OR vi.DataInicial <= pData)
                            AND (vi.DataFinal IS NULL OR vi.DataFinal >= pData)
                            AND NOT EXISTS (SELECT 1 FROM VRK.VigenciaCancel vc WHERE vc.Vigencia_Id = vi.Id)
                            AND (IFNULL(ELT(DAYOFWEEK(pData), fr.Domingo, fr.Segunda, fr.Terca, fr.Quarta,
                                            fr.Quinta, fr.Sexta, fr.Sabado), 0) = 1
                                 OR (vFeriado AND fr.Feriado = 'Incluir'))
                            AND NOT (vFeriado AND IFNULL(fr.Feriado, '') = 'Excluir'))
           ORDER BY vb.Id DESC LIMIT 1);
END //
DELIMITER ;
